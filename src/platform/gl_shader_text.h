// The GLSL texts of user shaders as the GL device compiles them.
//
// A text with a "#version 3xx" line is kept as written; any other gets "#version 330 core" and the
// older spellings mapped (attribute, varying, texture2D, gl_FragColor). Either way the rz_ uniforms
// of the default programs that the text uses without declaring are declared for it, and its main
// is wrapped so that the pixel centres and line ends match the default programs and the alpha test
// applies to what the fragment text writes.
#pragma once
#include <string>

std::string GLShaderText_Prepare(const char* text, bool fragment);
// Whether the identifier occurs in the text outside comments.
bool GLShaderText_Uses(const std::string& text, const std::string& identifier);
