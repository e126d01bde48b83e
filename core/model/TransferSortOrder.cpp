/*
 * Turns a sort order into its label and back. fromRawValue compares exactly against the labels of
 * allCases(), so renaming a label makes a remembered old one give nullopt. A new order needs a
 * switch case and a list entry.
 */
#include "model/TransferSortOrder.h"

namespace fernwake {

QString TransferSortOrder::rawValue() const
{
    switch (m_value) {
    case recent:
        return QStringLiteral("Recent");
    case name:
        return QStringLiteral("Name");
    case progress:
        return QStringLiteral("Progress");
    case speed:
        return QStringLiteral("Speed");
    case size:
        return QStringLiteral("Size");
    }
    return QStringLiteral("Recent");
}

const QList<TransferSortOrder>& TransferSortOrder::allCases()
{
    static const QList<TransferSortOrder> cases{recent, name, progress, speed, size};
    return cases;
}

std::optional<TransferSortOrder> TransferSortOrder::fromRawValue(const QString& text)
{
    for (const TransferSortOrder order : allCases()) {
        if (order.rawValue() == text)
            return order;
    }
    return std::nullopt;
}

} // namespace fernwake
