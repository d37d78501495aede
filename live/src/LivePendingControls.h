// Host automation on its way to the live controls. A host sets parameters from its audio
// thread, which must neither lock, wait nor allocate: each value lands in a preallocated slot
// per live control, stamped with the control schema it was meant for, and the worker turns
// the slots into keyed edits of the selected instance (LiveControlQueue) at its next loop.
// A value written twice before the worker looks is sent once, the newer one; one meant for a
// schema that has since been replaced is dropped (its index may name another control now).
// Program changes wait in one slot the same way. The stamps keep the order in which values
// and programs arrived: a value set before a program is chosen is never taken after it.
//
// Writers: any thread, lock-free. Reader: the worker alone.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

class LivePendingControls
{
public:
    static constexpr int slots = 128;

    /** One value (or the program) taken out, in the order they were written. */
    struct Taken
    {
        int index = 0;            // the control; -2 for a program change
        float value = 0.0f;       // the control's value, or the program's index (-1: reset)
        std::uint32_t schema = 0; // the schema counter the writer saw
    };

    /** Any thread: control index gets value (already clamped) for schema. */
    void setControl (int index, float value, std::uint32_t schema) noexcept;

    /** Any thread: program index (-1: every control to its initial value) for schema. */
    void setProgram (int index, std::uint32_t schema) noexcept;

    /** The worker: every slot written since the last call, oldest first, into taken (room
        for slots + 1); returns how many. A slot written while it runs may wait for the next
        call, never jump ahead of one written before it. */
    int take (std::array<Taken, slots + 1>& taken) noexcept;

private:
    struct Slot
    {
        // The value's bits and its schema in one word: read apart, a newer writer's schema
        // could be paired with an older value meant for controls since replaced.
        std::atomic<std::uint64_t> entry { 0 };
        std::atomic<std::uint64_t> stamp { 0 }; // 0: empty; else the order written in
    };

    void write (int slot, float value, std::uint32_t schema) noexcept;

    std::array<Slot, slots + 1> table; // the last one holds the program change
    std::atomic<std::uint64_t> clock { 0 };
};
