/*
 * Holds the waiting records in one vector, in the order they arrived. Each accepted record gets
 * the next number from a rising counter. takeFor moves one instance's records out and closes up
 * the rest in place. putBack returns unapplied ones to the front, and newestEdit searches from the
 * back.
 */
#include "LiveControlQueue.h"

#include <algorithm>

bool LiveControlQueue::push (QueuedEdit record)
{
    if (record.kind == QueuedEdit::controlEdit)
    {
        const auto same = std::find_if (records.begin(), records.end(), [&] (const QueuedEdit& waiting) {
            return waiting.kind == QueuedEdit::controlEdit && waiting.instance == record.instance
                && waiting.key == record.key;
        });
        if (same != records.end())
            records.erase (same);
    }

    // Checked after the same-key removal, so an edit that replaced a waiting one always fits. A
    // preset, a reset or an edit that replaced nothing is refused once 512 records wait.
    if (records.size() >= capacity)
        return false;

    // Only an accepted record takes a number. The counter starts at 0, so the first record gets 1.
    record.sequence = ++counter;
    records.push_back (std::move (record));
    return true;
}

void LiveControlQueue::takeFor (const std::string& instance, std::vector<QueuedEdit>& taken)
{
    // By hand rather than with std::stable_partition, which takes a buffer from the heap on
    // every call: the worker takes an instance's records for each block it serves.
    taken.clear();
    auto kept = records.begin();
    for (auto& record : records)
    {
        if (record.instance == instance)
            taken.push_back (std::move (record));
        else
        {
            // Until the first record of the instance is taken, kept and record are the same
            // element, and moving it onto itself is skipped.
            if (&*kept != &record)
                *kept = std::move (record);
            ++kept;
        }
    }
    // Past kept lie only records already moved from, and they are cut off.
    records.erase (kept, records.end());
}

void LiveControlQueue::putBack (std::vector<QueuedEdit>::const_iterator first,
                                std::vector<QueuedEdit>::const_iterator last)
{
    // The records go ahead of any pushed since takeFor and keep their older sequence numbers.
    records.insert (records.begin(), first, last);
}

void LiveControlQueue::dropInstance (const std::string& instance)
{
    records.erase (std::remove_if (records.begin(), records.end(),
                                   [&] (const QueuedEdit& record) { return record.instance == instance; }),
                   records.end());
}

const QueuedEdit* LiveControlQueue::newestEdit (const std::string& instance, const std::string& key) const
{
    const auto found = std::find_if (records.rbegin(), records.rend(), [&] (const QueuedEdit& record) {
        return record.kind == QueuedEdit::controlEdit && record.instance == instance && record.key == key;
    });
    return found != records.rend() ? &*found : nullptr;
}
