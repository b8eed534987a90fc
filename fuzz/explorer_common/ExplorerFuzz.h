// Shared by the explorer's fuzz targets: opens the input as a model from
// memory and asks every item for its data, its picture, its text and its
// saved form, so that each converter sees what the readers produced.
#pragma once

#include "ResInfo.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace explorer_fuzz {

inline void Exercise(const lanterix::TResourceItem* item) {
    using namespace lanterix;
    try {
        item->ReadData();
    } catch (const std::exception&) {
    }
    try {
        TMemoryOut out;
        item->SaveToStream(out);
    } catch (const std::exception&) {
    }
    try {
        QImage img;
        item->AssignTo(img);
    } catch (const std::exception&) {
    }
    try {
        TStrings lines;
        item->AssignTo(lines);
    } catch (const std::exception&) {
    }
}

inline void OpenModel(const uint8_t* data, size_t size, const std::string& name) {
    using namespace lanterix;
    auto bytes = std::make_shared<TMemorySource>(std::vector<uint8_t>(data, data + size));
    try {
        TExeImage img(name, [bytes]() -> std::shared_ptr<TByteSource> { return bytes; });
        const TResourceList* list = img.ResourceList();
        int budget = 64;
        for (int i = 0; i < list->Count() && budget > 0; ++i) {
            const TResourceItem* first = list->Items(i);
            Exercise(first);
            --budget;
            for (const auto& c : first->Children) {
                if (--budget <= 0) break;
                Exercise(c.Item);
            }
        }
    } catch (const std::exception&) {
    }
}

}  // namespace explorer_fuzz
