// What the shader assets ask of the device's program table: building a
// program from two sources, looking up uniforms and samplers, and choosing
// the program the next batch draws with. The device installs its table when
// it opens; without one no program can be built.
#pragma once

#include <string>

// The shape of one uniform of a program.
struct ShaderUniformInfo {
    int location = -1;
    int components = 4;
    int dimension = 1;  // 2 to 4 for a matrix
    int floats = 4;     // per element: components x dimension
    int arraySize = 1;
};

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
    // The uniform a handle names; false for a handle outside the program's table.
    bool (*uniformInfo)(int program, int handle, ShaderUniformInfo* out);
    // Uploads count elements (or matrices) to a location of the bound program.
    void (*setFloats)(int location, int components, int count, const float* values);
    void (*setInts)(int location, int components, int count, const int* values);
    void (*setMatrices)(int location, int dimension, int count, const float* values);
};

void ShaderPrograms_SetBackend(const ShaderProgramBackend* backend);
const ShaderProgramBackend* ShaderPrograms_Backend();
