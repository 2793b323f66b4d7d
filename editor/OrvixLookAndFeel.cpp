/*
 * Adds only a default constructor and destructor to the shared look-and-feel.
 */
#include "OrvixLookAndFeel.h"

OrvixLookAndFeel::OrvixLookAndFeel() = default;

OrvixLookAndFeel::~OrvixLookAndFeel() = default;
