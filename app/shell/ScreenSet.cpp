/*
 * Stores factories by section in the object itself, and returns that object from each setter so
 * calls can be chained.
 */
#include "shell/ScreenSet.h"

namespace fernwake {

ScreenSet& ScreenSet::add(AppSection section, ScreenFactory factory)
{
    // Adding a section twice keeps the later factory.
    m_screens.insert(static_cast<int>(section.value()), factory);
    return *this;
}

ScreenSet& ScreenSet::setInspector(InspectorFactory factory)
{
    m_inspector = std::move(factory);
    return *this;
}

ScreenFactory ScreenSet::factory(AppSection section) const
{
    return m_screens.value(static_cast<int>(section.value()));
}

} // namespace fernwake
