// Per-thread objects that a module creates lazily and frees as a whole when it unloads.
//
// A thread_local object with a destructor registers a per-thread exit handler, and that
// handler keeps a mini-plugin loaded until every thread that touched it has ended. The
// per-thread part here is therefore a plain pointer (trivially destructible); the objects
// themselves belong to a store that the module destroys with its other static objects.
#pragma once

#include "lock.h"

#include <type_traits>

namespace vemra
{
namespace internal
{
/** Every object of type T that this store created for some thread; the destructor frees
    them all. Creating takes a lock and allocates, so it happens once per thread. */
template <class T>
class ThreadObjects
{
public:
    constexpr ThreadObjects() = default;
    ThreadObjects (const ThreadObjects&) = delete;
    ThreadObjects& operator= (const ThreadObjects&) = delete;

    ~ThreadObjects()
    {
        while (head != nullptr)
        {
            Node* next = head->next;
            delete head;
            head = next;
        }
    }

    /** A new value-initialised T that lives until the store is destroyed. */
    T* create()
    {
        Node* node = new Node();
        const ScopedLock hold (lock);
        node->next = head;
        head = node;
        return &node->object;
    }

private:
    struct Node
    {
        T object {};
        Node* next = nullptr;
    };

    Lock lock;
    Node* head = nullptr;
};

/** A per-thread handle on an object of a store, created on first dereference. */
template <class T>
class PerThread
{
public:
    constexpr explicit PerThread (ThreadObjects<T>& objects) : store (&objects) {}
    PerThread (const PerThread&) = delete;
    PerThread& operator= (const PerThread&) = delete;

    /** The calling thread's object, or null while it has none (never creates one). */
    T* get() const { return object; }

    /** The calling thread's object, created on first use. */
    T& operator*()
    {
        if (object == nullptr)
            object = store->create();
        return *object;
    }

    T* operator->() { return &**this; }

private:
    ThreadObjects<T>* store;
    T* object = nullptr;
};
} // namespace internal
} // namespace vemra
