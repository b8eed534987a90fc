// A global that is never destroyed: for a reference that code of other
// files may still use while the module's statics are being destroyed (at
// exit, or when a library is unloaded). The object lives in the module's own
// storage, not on the heap, so an unloaded library leaves nothing behind.
#pragma once

#include <new>

template <class T>
class TImmortal {
  public:
    TImmortal() { new (FStore) T(); }
    TImmortal(const TImmortal&) = delete;
    TImmortal& operator=(const TImmortal&) = delete;
    T& operator*() { return *std::launder(reinterpret_cast<T*>(FStore)); }

  private:
    alignas(T) unsigned char FStore[sizeof(T)];
};
