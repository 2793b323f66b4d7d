#pragma once

/** What the plot's view toggles need of their editor: the views the plot shows, and a way to change them.
    The views are PlotFlags: Input 1, Output 2, Gain Reduce 4, Knee 8. */
class PlotViewHost
{
public:
    virtual ~PlotViewHost() = default;

    /** The views the plot shows now; 0 without a plot. */
    virtual int getShownViews() = 0;
    /** Applies the views chosen with the toggles (stored as given, shown as the plot allows). */
    virtual void setShownViews (int mask) = 0;
};
