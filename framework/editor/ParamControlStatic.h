#pragma once

#include "ParamControlBase.h"

namespace cmn
{
/** A non-interactive indicator showing the frame of its skin that its owner chooses. */
class ParamControlStatic : public ParamControlBase
{
public:
    ParamControlStatic (PluginProcessor* owner, ControlImageStrip* skin);

    /** Shows the frame at the index limited to the skin's frames (below 0 shows frame 0). */
    void setFrameIndex (int index);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamControlStatic)
};
} // namespace cmn
