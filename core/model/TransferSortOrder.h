#pragma once

// The sort choices of the transfer list. Its value is its label, which is also how the chosen order is
// remembered; the comparators belong to the list itself.

#include "model/TextEnum.h"

namespace fernwake {

struct TransferSortOrderCases {
    enum Value { recent, name, progress, speed, size };
    static constexpr const char* texts[] = {"Recent", "Name", "Progress", "Speed", "Size"};
};

class TransferSortOrder : public TextEnum<TransferSortOrder, TransferSortOrderCases> {
public:
    using TextEnum::TextEnum;
};

} // namespace fernwake
