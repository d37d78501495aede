// Replacing a file so that readers, and the file system after a crash or power cut, see
// either the old content or the whole new content, never a mixture: the bytes go to a new
// staging file in the target's folder, are forced to disk, the staging file is renamed over
// the target, and the folder is forced to disk so the rename itself survives.
// Failures are returned (with errno kept), never thrown: callers word their own errors.
#pragma once

#include <cstddef>
#include <sys/types.h>
#include <filesystem>
#include <functional>

namespace Platform
{
class FileReplacement
{
public:
    /** Creates the staging file, which must not exist yet (O_EXCL, mode 0666 less the
        umask); isOpen() says whether that worked, getError() why not. When the target is
        an existing regular file, the staging file takes its mode (and, where the system
        allows, its owner): a private file must not become readable to others by being
        saved. */
    FileReplacement (std::filesystem::path stagingFile, std::filesystem::path targetFile);

    /** Removes the staging file unless commit() has renamed it over the target. */
    ~FileReplacement();

    FileReplacement (const FileReplacement&) = delete;
    FileReplacement& operator= (const FileReplacement&) = delete;

    bool isOpen() const noexcept { return descriptor >= 0; }

    /** Appends all the bytes, across short writes and interruptions. */
    bool write (const void* data, size_t size) noexcept;

    /** Forces the written bytes to disk. */
    bool flush() noexcept;

    /** Writes a copy of the regular file source, forces it to disk and reads it back
        through a descriptor of its own: true only when the staging file then holds exactly
        the source's bytes (at most 1 GiB). */
    bool copyFrom (const std::filesystem::path& source) noexcept;

    /** Closes the staging file, forces the folder to disk so the staged name is durable
        before it publishes anything, renames it over the target and forces the folder to
        disk again (a file system that cannot do that for folders counts as done). Call
        flush() first. isCommitted() is true from the rename on, even when the folder flush
        then fails. */
    bool commit() noexcept;

    /** A judgement on the file at a path (a staged copy, or the file leaving the target's
        name); it must not throw. */
    using FileCheck = std::function<bool (const std::filesystem::path& file)>;

    /** Closes the staging file, forces the folder to disk and gives the file a second name
        that must not exist yet (link(2), so nothing is ever overwritten and the name only
        ever shows the complete file), then forces the folder again. The staging name is
        removed when this object ends. On a file system without hard links the staging file
        is renamed to the name instead, with RENAME_NOREPLACE: still never over a file, and
        still the complete file or nothing. */
    bool publishAsNewName (const std::filesystem::path& name) noexcept;

    /** Like commit(), but the file that leaves the target's name is checked after it has
        left, so nothing can change it between the check and the move: the staging file and
        the target are exchanged in one step (renameat2 with RENAME_EXCHANGE), the file now
        at the staging name is checked, and exchanged back when the check refuses it
        (isRefused() then says so). Where the file system cannot exchange, the target is
        checked just before the rename. The outgoing file is removed after a success. When
        the exchange back fails (or the process dies between the two), the refused file
        stays at the staging name, which isStranded() says: it is someone else's, and only
        a caller that knows whose may remove it. */
    bool commitExchanging (const FileCheck& acceptOutgoing);

    bool isCommitted() const noexcept { return committed; }
    bool isRefused() const noexcept { return refused; }
    bool isStranded() const noexcept { return stranded; }

    /** The errno of the last failure. */
    int getError() const noexcept { return error; }
    const std::filesystem::path& getStagingFile() const noexcept { return staging; }

private:
    std::filesystem::path staging, target;
    int descriptor = -1;
    int error = 0;
    bool created = false, committed = false, refused = false, stranded = false;
    dev_t stagedDevice = 0; // the staged file's identity, taken as it is published
    ino_t stagedInode = 0;

    /** Whether the staging name still holds the file this object staged. */
    bool holdsStagedFile() const noexcept;

    bool failed() noexcept;
    bool closeForPublishing() noexcept;
    bool syncFolder() noexcept;
};

/** What replaceWithCopy did. */
enum class CopyReplacement
{
    replaced,
    notStaged,       // the copy could not be written, forced to disk or verified
    notReplaced,     // the staged copy could not take the target's name; the target is as it was
    outgoingRefused, // the check refused the file at the target's name, which stays there
    outgoingStranded // a file that is not ours is at the staging name: the refused one, which
                     // could not be put back (the verified copy then holds the target's name,
                     // unless another program removed it), or one that took the target's name
                     // between the two exchanges (the refused file is then back in place)
};

/** The one way a whole binary takes another's place while programs may have it loaded: a
    copy of source is staged under stagingFile (which must not exist) beside the target,
    forced to disk and verified, and then renamed over the target, the folder forced to disk
    before and after. A staged check may refuse the copy (notStaged); with an outgoing
    check, the outgoing file is checked as commitExchanging() does.
    The target is never written in place (a program that maps it would fault), and the
    staging file is gone afterwards in every case. errorNumber, when given, receives the
    failing call's errno. */
struct CopyChecks
{
    FileReplacement::FileCheck staged;   // the verified copy, before anything is published
    FileReplacement::FileCheck outgoing; // the file leaving the target's name
};

CopyReplacement replaceWithCopy (const std::filesystem::path& source, const std::filesystem::path& target,
                                 const std::filesystem::path& stagingFile, const CopyChecks& checks = {},
                                 int* errorNumber = nullptr);

/** Gives a file that is already whole (someone else's, found under a staging name) another
    name in the same folder, durably: the file and the folder are forced to disk before the
    rename and the folder after it. With exchange, the two files swap names in one step
    (renameat2 RENAME_EXCHANGE), so whatever held the other name is kept too; without it,
    the name must not exist (RENAME_NOREPLACE, or link(2) and unlink(2) where the file
    system has no such rename). Nothing is ever overwritten. False with errno kept in
    errorNumber when the file could not be moved (it is then where it was, or, when only
    the unlink failed, under both names): no file is lost either way. True once it is at
    its new name, with errorNumber set (when given) if the folder could not be flushed
    afterwards. A file this process may not read is moved without being flushed. */
bool moveWholeFile (const std::filesystem::path& from, const std::filesystem::path& to, bool exchange,
                    int* errorNumber = nullptr);
} // namespace Platform
