#pragma once

namespace cmn
{
/** Marker: a component that also derives from this keeps receiving mouse events while a dialog is modal. */
class IDraggableComponent
{
public:
    virtual ~IDraggableComponent() = default;
};
} // namespace cmn
