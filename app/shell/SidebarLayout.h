#pragma once

// The sidebar's form and width from the chosen form, a dragged width and the window's width, and what
// one step of a divider drag changes. Plain functions so that the window only applies them.

#include <optional>

namespace fernwake {

enum class SidebarForm { expanded, compact, hidden };

namespace SidebarLayout {

inline constexpr double kCompactWidth = 68;
inline constexpr double kMinExpandedWidth = 188;
inline constexpr double kMaxExpandedWidth = 264;
// Below this window width an expanded choice without a dragged width shows compact.
inline constexpr double kAutoCompactBelowWindowWidth = 940;
inline constexpr double kAutoWidthFactor = 0.175;
inline constexpr double kMinAutoWidth = 196;
inline constexpr double kMaxAutoWidth = 232;
// Drag thresholds: below the first the column hides, below the second it is compact.
inline constexpr double kHideBelowDragWidth = 44;
inline constexpr double kCompactBelowDragWidth = 136;

SidebarForm effectiveForm(SidebarForm chosen, std::optional<double> customWidth, double windowWidth);
double resolvedWidth(SidebarForm shown, std::optional<double> customWidth, double windowWidth);

struct DragStep {
    std::optional<SidebarForm> setForm; // the form to set and store, when the step sets one
    std::optional<double> customWidth; // the dragged width to keep, when the step sets one
};
DragStep dragStep(double startWidth, double translation, SidebarForm chosen);

// The double-click toggle: the other of compact and expanded, from the form shown.
SidebarForm toggledForm(SidebarForm shown);

} // namespace SidebarLayout
} // namespace fernwake
