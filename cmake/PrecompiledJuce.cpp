// The target that precompiles JUCE's module headers for the others compiles only this file.
