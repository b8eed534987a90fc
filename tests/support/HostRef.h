// A host object fetched by a test, released once at the end of its scope as
// the add-in does with every object it fetches.
#pragma once

namespace qvtest {

template <class T>
struct Held {
    T* p;
    explicit Held(T* x) : p(x) {}
    ~Held() {
        if (p) p->Release();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* operator->() const { return p; }
};

}  // namespace qvtest
