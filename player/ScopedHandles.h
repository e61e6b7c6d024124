#pragma once

// Owners of what the player takes from the system: each gives its handle
// back when it goes, on every path. One template over a small traits
// struct per handle kind.

#include <windows.h>

template <class Traits>
class Scoped {
public:
    typedef typename Traits::Type Type;

    Scoped() : value_(Traits::None()) {}
    explicit Scoped(Type value) : value_(value) {}
    ~Scoped() { Reset(); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

    // Gives back what is held and takes value in its place.
    void Reset(Type value = Traits::None()) {
        if (value_ != Traits::None()) {
            Traits::Close(value_);
        }
        value_ = value;
    }
    Type Get() const { return value_; }
    explicit operator bool() const { return value_ != Traits::None(); }

private:
    Type value_;
};

// A fixed local-heap block (LocalAlloc): the handle is the block's address.
struct LocalBlockTraits {
    typedef HLOCAL Type;
    static Type None() { return nullptr; }
    static void Close(Type block) { LocalFree(block); }
};
typedef Scoped<LocalBlockTraits> LocalBlock;

// A file mapping handle (OpenFileMappingA gives null on failure).
struct FileMappingTraits {
    typedef HANDLE Type;
    static Type None() { return nullptr; }
    static void Close(Type mapping) { CloseHandle(mapping); }
};
typedef Scoped<FileMappingTraits> FileMapping;

// A mapped view of a file mapping.
struct MappedViewTraits {
    typedef const void* Type;
    static Type None() { return nullptr; }
    static void Close(Type view) { UnmapViewOfFile(view); }
};
typedef Scoped<MappedViewTraits> MappedView;
