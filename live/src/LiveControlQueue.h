// The user's edits and preset requests waiting for the worker: each names the proxy instance
// it was made for (the selected one when it was queued) and is applied by key, not by index,
// when the worker next serves that instance, so that it survives a rebuild that reordered the
// controls. Room for 512 records; an edit of a key already waiting for the same instance
// replaces it (the older record goes, the newer is appended, so its order relative to presets
// and resets holds), and the records of a retired instance are dropped: a stream of
// automation, or an instance that never serves again, cannot fill the queue.
//
// Guarded by the session's messagesLock: every call is made with it held.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct QueuedEdit
{
    /** What a record asks for: a control's new value, every editable control back to its
        initial value, or (0 and above) a preset, by the index it had when queued. */
    enum Kind : std::int32_t
    {
        controlEdit = -2,
        reset = -1
    };

    std::string instance;  // the proxy instance's channel file name
    std::string key;       // the control's key, or the preset's name
    std::int32_t type = 0; // the control's Parameter::Type; 0 for presets and resets
    std::int32_t kind = controlEdit;
    float value = 0.0f; // already clamped to the control's range; 0 for presets
    std::uint64_t sequence = 0;
};

class LiveControlQueue
{
public:
    static constexpr std::size_t capacity = 512;

    LiveControlQueue() { records.reserve (capacity); }

    /** Appends the record (giving it the next sequence number); false, and nothing changes,
        when it would make more than capacity records. A control edit first removes the
        waiting edit of the same instance and key, so it never fails for want of room then. */
    bool push (QueuedEdit record);

    /** Moves every record of the instance, oldest first, into taken (emptied first, its
        capacity kept), leaving the others in order. */
    void takeFor (const std::string& instance, std::vector<QueuedEdit>& taken);

    /** Puts records taken and not applied back in front of the others, in their order (the
        worker's, after a fault cut its application short). */
    void putBack (std::vector<QueuedEdit>::const_iterator first, std::vector<QueuedEdit>::const_iterator last);

    /** Drops every record of an instance that has gone. */
    void dropInstance (const std::string& instance);

    /** The newest control edit waiting for the instance with exactly this key, or null. */
    const QueuedEdit* newestEdit (const std::string& instance, const std::string& key) const;

    /** Calls visit with every control edit waiting for the instance, oldest first. */
    template <typename Visit>
    void forEachEdit (const std::string& instance, Visit&& visit) const
    {
        for (const auto& record : records)
            if (record.kind == QueuedEdit::controlEdit && record.instance == instance)
                visit (record);
    }

    std::size_t size() const noexcept { return records.size(); }

private:
    std::vector<QueuedEdit> records;
    std::uint64_t counter = 0;
};
