#include "live/BelmorTarpo.h"

#include "LiveControlQueue.h"
#include "LivePendingControls.h"
#include "LiveWorker.h"

#include "platform/Log.h"

#include <filesystem>

const char* const BelmorTarpo::lockRefusedText = "This sound is already connected in another Belmor session.";
const char* const BelmorTarpo::launchFailedText = "Could not launch Vemra Tarpo helper.";

BelmorTarpo::BelmorTarpo (juce::File tool)
    : toolPath (std::move (tool)), controlQueue (std::make_unique<LiveControlQueue>()),
      pendingControls (std::make_unique<LivePendingControls>())
{}

BelmorTarpo::~BelmorTarpo()
{
    active = false;
    stopChannels();
    shuttingDown = true;
    {
        // A half-made workspace or build is thrown away; a restore or a deploy half done would
        // leave the host with neither sound, so those are waited for. Only kill() may meet
        // the operation thread's reads of the child (an ended one it leaves alone).
        const std::lock_guard<std::mutex> lock (toolRunLock);
        if (toolProcess != nullptr && toolVerb != "restore" && toolVerb != "deploy")
            toolProcess->kill();
    }
    joinOperation();
    shutdownLive();
    // The worker may have started a rebuild as the flag went up: it refuses its verb, and is
    // joined here.
    joinOperation();

    // A session that was never disconnected gives the original sound back.
    if (holdsSessionLock() && (connected.load() || mayBeInstalled()))
        runLinkTool ("restore");
}

void BelmorTarpo::joinOperation()
{
    const std::lock_guard<std::mutex> lock (operationLock);
    if (operationThread.joinable())
        operationThread.join();
}

bool BelmorTarpo::mayBeInstalled() const
{
    const auto record = juce::JSON::parse (workspace.getChildFile ("session.json"));
    const auto phase = record.getProperty ("phase", {}).toString();
    return phase == "installed" || phase == "installing";
}

juce::String BelmorTarpo::lockNameFor (const juce::File& file)
{
    // The canonical path, so that a symbolic link or ".." names the target's own lock; a
    // target that is missing keeps the part of its path that does not exist as spelled.
    std::error_code error;
    auto path = std::filesystem::weakly_canonical (file.getFullPathName().toStdString(), error);
    if (error)
        path = file.getFullPathName().toStdString();

    const auto lowered = juce::String (juce::CharPointer_UTF8 (path.c_str())).toLowerCase();
    return "Vemra.Tarpo.Session." + juce::String (lowered.hashCode64());
}

bool BelmorTarpo::lockLiveSession()
{
    // The old lock object goes first, so that taking the same target again finds it free.
    sessionLock.reset();
    sessionLock.emplace (Platform::NamedLock::inUserLockFolder (lockNameFor (target).toStdString()));

    if (sessionLock->tryEnter())
        return true;

    const auto reason = sessionLock->lastError();
    sessionLock.reset();

    // A lock that could not even be tried (the lock folder refused) serves no session either;
    // the log keeps the reason, the user reads what it means for the session.
    if (! reason.empty())
        Platform::Log::error ("Live session lock: " + reason + "\n");
    setStatusText (lockRefusedText);
    return false;
}

bool BelmorTarpo::holdsSessionLock() const { return sessionLock.has_value() && sessionLock->isHeld(); }

void BelmorTarpo::setStatusText (const juce::String& text)
{
    const std::lock_guard<std::mutex> lock (messagesLock);
    statusText = text;
}

void BelmorTarpo::reportFailure (const juce::String& text)
{
    setStatusText (text);
    failed = true;
}

juce::String BelmorTarpo::getStatusText() const
{
    const std::lock_guard<std::mutex> lock (messagesLock);
    return statusText;
}

void BelmorTarpo::setOperationTitle (const juce::String& title)
{
    const std::lock_guard<std::mutex> lock (messagesLock);
    operationTitle = title;
}

juce::String BelmorTarpo::getProgressText() const
{
    const std::lock_guard<std::mutex> lock (messagesLock);
    if (operationTitle.isEmpty())
        return "Preparing live sound...";

    return operationTitle + (progressText.isNotEmpty() ? ": " + progressText : juce::String ("..."));
}

void BelmorTarpo::setActive (bool on)
{
    if (on && ! (holdsSessionLock() && connected.load()))
        return;

    active = on;
    setChannelsRunning (true, true);
}

void BelmorTarpo::loadOrUnload()
{
    if (buildLoaded.load())
    {
        cancelPendingRebuild();
        active = false;
        stopChannels();
        const std::lock_guard<std::mutex> lock (messagesLock);
        pendingBuildPath.clear();
        unloadRequested = true;
    }
    else if (holdsSessionLock() && connected.load())
    {
        loadSessionMetadata (true);
    }
}

void BelmorTarpo::stopChannels() { setChannelsRunning (false, true); }

void BelmorTarpo::setChannelsRunning (bool mayRun, bool newGeneration)
{
    const std::lock_guard<std::mutex> lock (messagesLock);
    // Read under the lock: Start and the worker's loading of a build each store their flag
    // before they come here, so whichever comes last sees both.
    const bool run = mayRun && channelsMayRun();
    for (auto* shared : openChannels)
    {
        shared->running.store (run ? 1 : 0, std::memory_order_release);
        if (newGeneration)
            shared->generation.fetch_add (1);
    }
}

void BelmorTarpo::startWorker()
{
    const std::lock_guard<std::mutex> lock (workerLock);
    // Checked under the lock: shutdownLive sets the flag before it takes the thread out.
    if (shuttingDown.load() || workerThread.joinable())
        return;

    workerThread = std::thread ([this] { LiveWorker (*this).run(); });
}

void BelmorTarpo::joinEndedWorker()
{
    // A worker ends itself once a disconnect clears the connection; a later connect on this
    // session must start a new one, not find the old thread and think it serves.
    std::thread ended;
    {
        const std::lock_guard<std::mutex> lock (workerLock);
        if (! connected.load())
            ended.swap (workerThread);
    }
    if (ended.joinable())
        ended.join();
}

void BelmorTarpo::shutdownLive()
{
    cancelPendingRebuild();
    active = false;
    stopChannels();
    shuttingDown = true;

    std::thread worker;
    {
        const std::lock_guard<std::mutex> lock (workerLock);
        worker.swap (workerThread);
    }
    if (worker.joinable())
        worker.join();
}

void BelmorTarpo::loadSessionMetadata (bool loadBuild)
{
    const auto record = juce::JSON::parse (workspace.getChildFile ("session.json"));
    const auto original = record.getProperty ("metadata", {});
    const auto edited = record.getProperty ("editableMetadata", {});

    const auto chosen = edited.isObject() ? edited : original;

    const std::lock_guard<std::mutex> lock (messagesLock);
    sessionMetadata = original;
    if (loadBuild)
    {
        pendingBuildPath = record.getProperty ("editable", {}).toString();
        editableMetadata = chosen;
        // With a build loaded the worker describes the new build's controls as it swaps it in.
        if (! buildLoaded.load())
            applyControlSchema (chosen);
    }
    else
    {
        applyControlSchema (chosen);
    }
}

void BelmorTarpo::setInputSource (InputSource source)
{
    const std::lock_guard<std::mutex> lock (inputSourceLock);
    inputSource = std::move (source);
}

juce::StringArray BelmorTarpo::getLiveInstanceNames() const
{
    const std::lock_guard<std::mutex> lock (messagesLock);
    return liveInstanceNames;
}

juce::String BelmorTarpo::getSelectedInstance() const
{
    const std::lock_guard<std::mutex> lock (messagesLock);
    return selectedInstance;
}

void BelmorTarpo::selectInstance (const juce::String& name)
{
    const std::lock_guard<std::mutex> lock (messagesLock);
    if (name == selectedInstance)
        return;
    selectedInstance = name;
    ++changeCounter;
}

juce::String BelmorTarpo::takeNotice()
{
    const std::lock_guard<std::mutex> lock (messagesLock);
    return std::exchange (notice, {});
}
