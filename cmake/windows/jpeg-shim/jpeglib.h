// libjpeg's own header, and the `boolean` that MinGW's headers leave out when
// JUCE includes it inside a namespace of its own (juce_JPEGLoader.cpp).
#include_next <jpeglib.h>
typedef unsigned char boolean;
