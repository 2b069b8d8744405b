/*
 * Has JUCE generate the program's entry point, which creates and runs BankApplication.
 */
#include "bankapp/BankApplication.h"

START_JUCE_APPLICATION (BankApplication)
