// Recording from the transport row: a take is recorded, saved through the dialog and read
// back by Python's wave module; the save's failures keep what they must; takes and instances
// get files of their own; a take refused says why.
#include "TransportFixture.h"

namespace
{
namespace fs = std::filesystem;
using B = Ui::PluginAudioProcessorEditor;
} // namespace

TEST_F (TransportTest, ATakeSavedThroughTheDialogHoldsTheBlockOutputFromTheFirstSoundingBlockOn)
{
    TransportWindow w;
    ASSERT_TRUE (w.loadEcho());
    auto& audio = w.play();
    // Three silent blocks play before Record, so the first sounding block comes later in the run
    // than block 0.
    audio.waitForBlocks (3);

    w.click (B::recordButton);
    EXPECT_TRUE (w.button (B::recordButton).getToggleState());
    EXPECT_EQ (temporary.recordingNames(), std::vector<std::string> { "RecordedOutput.wav" });
    EXPECT_EQ (w.editor->getRecordingFile().getFullPathName().toStdString(),
               (temporary.recordings() / "RecordedOutput.wav").string());
    audio.waitForBlocks (3);
    // Armed, the recorder writes nothing while the blocks are silent; state 1 stands for that.
    EXPECT_EQ (w.processor.getRecorderState(), 1) << "armed: silence is not recorded";

    audio.setSounding (true);
    audio.waitForBlocks (40);
    w.click (B::stopButton);
    // Taken right after Stop; the take may hold at most the block that was playing at that moment.
    const int stoppedAt = audio.blocksPlayed();
    EXPECT_FALSE (w.button (B::recordButton).getToggleState());
    EXPECT_EQ (w.editor->getRecordingFile(), juce::File());
    EXPECT_EQ (w.processor.getRecorderState(), 0);

    ASSERT_EQ (w.dialogs->questions.size(), 1u);
    EXPECT_EQ (w.dialogs->questions[0].title, "Save Recording...");
    EXPECT_EQ (w.dialogs->questions[0].patterns, "*.wav");
    // The dialog starts at a default place, because no folder has been saved to yet.
    EXPECT_EQ (w.dialogs->questions[0].start, juce::File()) << "no save to remember yet";
    const auto target = temporary.folder.path() / "Takes" / "take.wav";
    // The folder is made in advance; the answer only names a file inside it.
    fs::create_directories (target.parent_path());
    w.dialogs->answer (juce::File (target.string()));

    EXPECT_TRUE (w.dialogs->warnings.isEmpty()) << w.dialogs->warnings.joinIntoString ("\n");
    EXPECT_EQ (w.dialogs->shown, juce::StringArray (target.string().c_str())) << "the saved file is shown";
    EXPECT_TRUE (temporary.recordingNames().empty()) << "the temporary take went once saved";

    const auto take = TestSupport::readWithPython (target);
    ASSERT_EQ ((int) take.samples.size(), 2 * take.frames);
    // At least 39 of the 40 sounding blocks, as whole blocks.
    EXPECT_GE (take.frames / n, 39) << "the blocks from the first sounding one to the stop";
    EXPECT_LE (audio.firstSoundingBlock() + take.frames / n, stoppedAt + 1);
    // Each saved sample lies within one 16-bit step of the block output, from the first sounding
    // block on.
    EXPECT_TRUE (holdsOutput (take, audio, audio.firstSoundingBlock()));

    // The next save starts where this one went.
    w.click (B::recordButton);
    // An empty take is enough here: only the folder the dialog starts at is checked.
    w.click (B::recordButton);
    ASSERT_EQ (w.dialogs->questions.size(), 1u);
    EXPECT_EQ (w.dialogs->questions[0].start.getFullPathName().toStdString(), target.parent_path().string());
    // Answering with an empty file cancels, which deletes the temporary take.
    w.dialogs->answer ({});
}

struct SaveCase
{
    const char* what;
    // Builds the target inside the given folder; an empty path stands for cancelling the dialog.
    std::function<fs::path (const fs::path& place)> makeTarget;
    // The temporary take is deleted before the answer, so copying it to the target has to fail.
    bool removeTheTakeFirst;
    bool saved;
    const char* targetAfter; // the target's content afterwards, when it is a file not saved over
};

void PrintTo (const SaveCase& c, std::ostream* out) { *out << c.what; }

class SavingATakeTest : public TransportTest, public testing::WithParamInterface<SaveCase>
{};

// A save that fails keeps the take (when it is still there) and says where; an existing file
// at the target is only ever replaced by a whole copy.
TEST_P (SavingATakeTest, KeepsOrDeletesTheTemporaryTakeAndTheTargetAsTheAnswerRequires)
{
    const auto& c = GetParam();
    TransportWindow w;
    ASSERT_TRUE (w.loadEcho());
    auto& audio = w.play();
    audio.setSounding (true);
    w.click (B::recordButton);
    // Eight sounding blocks recorded, so a saved take holds at least 8 × n frames.
    audio.waitForBlocks (8);
    w.click (B::recordButton);
    audio.stop();
    const auto take = temporary.recordings() / "RecordedOutput.wav";
    ASSERT_TRUE (fs::exists (take));
    const auto place = temporary.folder.path() / "place";
    fs::create_directories (place);
    const auto target = c.makeTarget (place);
    // Read before the take may be removed, to check later that the target is a whole copy.
    const auto recorded = textOf (take);
    if (c.removeTheTakeFirst)
        fs::remove (take);

    w.dialogs->answer (target.empty() ? juce::File() : juce::File (target.string()));

    if (target.empty())
    {
        EXPECT_FALSE (fs::exists (take)) << "cancelled: the take is deleted";
        EXPECT_TRUE (w.dialogs->shown.isEmpty());
    }
    else if (c.saved)
    {
        EXPECT_FALSE (fs::exists (take));
        EXPECT_EQ (textOf (target), recorded) << "the whole take";
        EXPECT_GE (TestSupport::readWithPython (target).frames, 8 * n);
        EXPECT_EQ (w.dialogs->shown, juce::StringArray (target.string().c_str()));
    }
    else
    {
        ASSERT_EQ (w.dialogs->warnings.size(), 1);
        const auto warning = w.dialogs->warnings[0];
        // The warning names the target first, then where the take is kept, if it is still there.
        EXPECT_TRUE (warning.startsWith ("Save Recording...: Could not save to location\n("
                                         + juce::String (target.string()) + ")."))
            << warning;
        EXPECT_EQ (fs::exists (take), ! c.removeTheTakeFirst);
        // The kept take's path appears in the warning only when the take still exists, and the
        // same file is then shown.
        EXPECT_EQ (warning.contains ("The recording is kept in " + juce::String (take.string())), fs::exists (take))
            << warning;
        EXPECT_EQ (w.dialogs->shown,
                   fs::exists (take) ? juce::StringArray (take.string().c_str()) : juce::StringArray());
    }

    // A failed save leaves an earlier file at the target just as it was: no part of the take
    // replaces it.
    if (! c.saved && c.targetAfter != nullptr)
    {
        EXPECT_EQ (textOf (target), c.targetAfter);
    }
    if (c.saved || target.empty())
    {
        EXPECT_TRUE (w.dialogs->warnings.isEmpty()) << w.dialogs->warnings.joinIntoString ("\n");
    }
    // Only the folder case leaves a folder at the target; in every other case it is a file or
    // nothing.
    EXPECT_EQ (fs::is_directory (target), c.what == std::string ("onto an existing folder"));
    // The place starts empty, so anything besides the target would be staging left behind.
    for (const auto& entry : fs::directory_iterator (place))
        EXPECT_EQ (entry.path(), target) << "no staging file is left beside the target";
}

// Five answers: cancel, a new file, an existing file, an existing folder, and a copy that fails
// over an existing file.
INSTANTIATE_TEST_SUITE_P (
    Answers, SavingATakeTest,
    testing::Values (SaveCase { "cancelled", [] (const fs::path&) { return fs::path(); }, false, false, nullptr },
                     SaveCase { "to a new file", [] (const fs::path& place) { return place / "take.wav"; }, false, true,
                                nullptr },
                     SaveCase { "over an existing file",
                                [] (const fs::path& place) {
    std::ofstream (place / "take.wav") << "the file saved before";
    return place / "take.wav";
                               },
                                false, true, nullptr },
                     // Renaming a file over a folder fails for every user, root included.
                     SaveCase { "onto an existing folder",
                                [] (const fs::path& place) {
    fs::create_directories (place / "Takes");
    return place / "Takes";
                               },
                                false, false, nullptr },
    SaveCase { "whose copy fails: the take was removed before the answer",
               [] (const fs::path& place) {
    std::ofstream (place / "take.wav") << "the file saved before";
    return place / "take.wav";
              },
               true, false, "the file saved before" }));

TEST_F (TransportTest, ATakeSavedOntoItsOwnTemporaryFileStaysThere)
{
    TransportWindow w;
    // Neither the effect nor audio is needed: Record on and off makes an empty take to answer
    // with.
    w.click (B::recordButton);
    w.click (B::recordButton);
    const auto take = temporary.recordings() / "RecordedOutput.wav";
    const auto recorded = textOf (take);

    // The target is the take itself, so the save keeps the file in place instead of removing it.
    w.dialogs->answer (juce::File (take.string()));

    EXPECT_EQ (textOf (take), recorded);
    EXPECT_TRUE (w.dialogs->warnings.isEmpty()) << w.dialogs->warnings.joinIntoString ("\n");
    EXPECT_EQ (w.dialogs->shown, juce::StringArray (take.string().c_str()));
}

TEST_F (TransportTest, TakesInARowAreNumberedAndTwoInstancesRecordIntoFilesOfTheirOwn)
{
    TransportWindow first, second;
    // At the same position, a click could land in the other window, which would be on top.
    second.editor->setTopLeftPosition (700, 0); // side by side: a click lands in the window on top

    ASSERT_TRUE (first.loadEcho());
    ASSERT_TRUE (second.loadEcho());

    // A take stopped but not saved yet keeps its name: the next one counts on.
    first.click (B::recordButton);
    first.click (B::recordButton);
    // The first take's file is still there with its dialog open, so the new take counts on to
    // "(2)".
    first.click (B::recordButton);
    EXPECT_EQ (first.editor->getRecordingFile().getFileName(), "RecordedOutput (2).wav");
    // Numbering runs across instances, since both write to the same recordings folder.
    second.click (B::recordButton);
    EXPECT_EQ (second.editor->getRecordingFile().getFileName(), "RecordedOutput (3).wav");
    EXPECT_EQ (temporary.recordingNames(),
               (std::vector<std::string> { "RecordedOutput (2).wav", "RecordedOutput (3).wav", "RecordedOutput.wav" }));

    // Both instances play and record at once, each into its own file.
    auto& firstAudio = first.play();
    auto& secondAudio = second.play();
    firstAudio.setSounding (true);
    secondAudio.setSounding (true);
    firstAudio.waitForBlocks (20);
    secondAudio.waitForBlocks (20);
    first.click (B::stopButton);
    second.click (B::stopButton);
    firstAudio.stop();
    secondAudio.stop();

    const auto firstTake = temporary.folder.path() / "first.wav";
    const auto secondTake = temporary.folder.path() / "second.wav";
    // The first window has two dialogs waiting, one for each take, answered in order; the second
    // window has one.
    ASSERT_EQ (first.dialogs->questions.size(), 2u);
    ASSERT_EQ (second.dialogs->questions.size(), 1u);
    first.dialogs->answer ({}); // the first take, not kept
    first.dialogs->answer (juce::File (firstTake.string()));
    second.dialogs->answer (juce::File (secondTake.string()));

    EXPECT_TRUE (temporary.recordingNames().empty());
    const auto firstRead = TestSupport::readWithPython (firstTake);
    const auto secondRead = TestSupport::readWithPython (secondTake);
    // At least 19 of the 20 blocks in each take.
    EXPECT_GE (firstRead.frames / n, 19);
    EXPECT_GE (secondRead.frames / n, 19);
    EXPECT_TRUE (holdsOutput (firstRead, firstAudio, firstAudio.firstSoundingBlock()));
    EXPECT_TRUE (holdsOutput (secondRead, secondAudio, secondAudio.firstSoundingBlock()));
}

struct RefusedStart
{
    const char* what;
    std::function<void (TransportWindow&, const OwnTemporaryArea&)> arrange;
    const char* because;
};

void PrintTo (const RefusedStart& c, std::ostream* out) { *out << c.what; }

class RefusedTakeTest : public TransportTest, public testing::WithParamInterface<RefusedStart>
{};

TEST_P (RefusedTakeTest, SaysWhyTurnsRecordOffAndLeavesNoFile)
{
    const auto& c = GetParam();
    TransportWindow w;
    // Sets up the cause before Record is clicked.
    c.arrange (w, temporary);

    const auto status = w.click (B::recordButton);

    EXPECT_FALSE (w.button (B::recordButton).getToggleState());
    EXPECT_EQ (w.editor->getRecordingFile(), juce::File());
    EXPECT_TRUE (status.startsWith ("NB: Could not record. ")) << status;
    EXPECT_TRUE (status.contains (c.because)) << status;
    EXPECT_TRUE (temporary.recordingNames().empty());
    EXPECT_EQ (w.processor.getRecorderState(), 0);
}

INSTANTIATE_TEST_SUITE_P (Causes, RefusedTakeTest,
                          testing::Values (RefusedStart { "before the host gave a sample rate",
                                                          [] (TransportWindow& w, const OwnTemporaryArea&) {
    // A rate of 0 means the host gave no sample rate.
    w.processor.setRateAndBufferSizeDetails (0.0, 0);
                                                         },
                                                          "there is no sample rate to record at" },
                                           RefusedStart { "where the temporary folder is a file",
                                                          [] (TransportWindow&, const OwnTemporaryArea& area) {
    // A file where the recordings folder belongs.
    std::ofstream (area.recordings()) << "not a folder";
                                                         },
                                                          "exists but is not a folder owned by this user" }));

TEST_F (TransportTest, AWindowThatClosesWhileRecordingStopsTheTakeAndKeepsItsFile)
{
    auto w = std::make_unique<TransportWindow>();
    w->click (B::recordButton);
    ASSERT_EQ (w->processor.getRecorderState(), 1);

    // Closing the window reports the kept take's path on standard output, so the output is
    // captured around the editor's destruction.
    testing::internal::CaptureStdout();
    w->editor.reset();
    const auto said = testing::internal::GetCapturedStdout();
    // Destroying the editor stops the armed recorder and keeps the take's file.
    EXPECT_EQ (w->processor.getRecorderState(), 0);
    EXPECT_EQ (temporary.recordingNames(), std::vector<std::string> { "RecordedOutput.wav" });
    EXPECT_NE (said.find ((temporary.recordings() / "RecordedOutput.wav").string()), std::string::npos) << said;
}
