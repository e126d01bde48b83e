/*
 * Works out the sidebar's form and width from plain values and stores nothing. effectiveForm()
 * gives the form that resolvedWidth() expects as the one shown, while dragStep() returns changes
 * for the caller to apply.
 */
#include "shell/SidebarLayout.h"

#include <algorithm>

namespace fernwake::SidebarLayout {

SidebarForm effectiveForm(SidebarForm chosen, std::optional<double> customWidth, double windowWidth)
{
    if (chosen != SidebarForm::expanded) {
        return chosen;
    }
    return windowWidth < kAutoCompactBelowWindowWidth && !customWidth ? SidebarForm::compact : SidebarForm::expanded;
}

double resolvedWidth(SidebarForm shown, std::optional<double> customWidth, double windowWidth)
{
    switch (shown) {
    case SidebarForm::compact:
        return kCompactWidth;
    case SidebarForm::hidden:
        return 0;
    case SidebarForm::expanded:
        break;
    }
    if (customWidth) {
        return std::min(std::max(*customWidth, kMinExpandedWidth), kMaxExpandedWidth);
    }
    // The automatic width follows the window within limits: 1200 gives 210, 1000 gives 175 raised
    // to 196.
    return std::min(std::max(kAutoWidthFactor * windowWidth, kMinAutoWidth), kMaxAutoWidth);
}

DragStep dragStep(double startWidth, double translation, SidebarForm chosen)
{
    const double x = startWidth + translation;
    if (x < kHideBelowDragWidth) {
        return {SidebarForm::hidden, std::nullopt};
    }
    if (x < kCompactBelowDragWidth) {
        return {SidebarForm::compact, std::nullopt};
    }
    DragStep step;
    // The form is set only when it changes. From 200, a drag of -50 gives x = 150: expanded, with
    // the width raised to 188.
    if (chosen != SidebarForm::expanded) {
        step.setForm = SidebarForm::expanded;
    }
    step.customWidth = std::min(std::max(x, kMinExpandedWidth), kMaxExpandedWidth);
    return step;
}

SidebarForm toggledForm(SidebarForm shown)
{
    return shown == SidebarForm::compact ? SidebarForm::expanded : SidebarForm::compact;
}

} // namespace fernwake::SidebarLayout
