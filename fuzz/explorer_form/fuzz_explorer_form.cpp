// Form data to text on arbitrary bytes; the signature is given half the
// time so that the fuzzer reaches the object stream quickly.
#include "FormText.h"

#include <exception>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        lanterix::ObjectBinaryToText({data, size});
    } catch (const std::exception&) {
    }
    std::vector<uint8_t> signed_{'T', 'P', 'F', '0'};
    signed_.insert(signed_.end(), data, data + size);
    try {
        lanterix::FormText(signed_);
    } catch (const std::exception&) {
    }
    return 0;
}
