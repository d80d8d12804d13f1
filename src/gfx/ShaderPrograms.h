// What the shader assets ask of the device's program table: building a
// program from two sources, looking up uniforms and samplers, and choosing
// the program the next batch draws with. The device installs its table when
// it opens; without one no program can be built.
#pragma once

#include <string>

struct ShaderProgramBackend {
    // Compiles and links; the program's index, or -1 with the reason in
    // error (left empty when there is none) and fragmentFailed set when only
    // the fragment stage failed.
    int (*add)(const char* vertexSource, const char* fragmentSource, std::string* error, bool* fragmentFailed,
               int attributeCount, const char* const* attributeNames);
    // The index of the uniform entry, or -1.
    int (*uniformHandle)(int program, const char* name);
    // The texture unit of the sampler, or -1.
    int (*samplerIndex)(int program, const char* name);
    // The program for the next batch (-1: the built-in ones); applied when
    // the batch is flushed.
    void (*select)(int program);
    // Draws what is batched, so that it keeps the shader it was made under.
    void (*flushBatch)();
};

void ShaderPrograms_SetBackend(const ShaderProgramBackend* backend);
const ShaderProgramBackend* ShaderPrograms_Backend();
