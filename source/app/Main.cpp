/*
 * Has JUCE generate the program's entry point, which creates and runs GrowlsmithApplication.
 */
#include "app/GrowlsmithApplication.h"

START_JUCE_APPLICATION (GrowlsmithApplication)
