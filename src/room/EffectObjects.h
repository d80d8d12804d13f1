// Applied layer effects as script objects. An EffectInstance (object kind
// 22) wraps what implements the effect: a FilterHost (kind 21) for a filter,
// or the struct an effect's constructor script made. Either way the effect's
// parameters are members of the implementing object, named as the
// parameters, and the room calls its "layer_begin", "layer_end", "step",
// "room_start" and "room_end" methods.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ObjectBase.h"

struct EffectInfo;
struct RValue;
class Shader;

class CEffectInstance : public QXObjectBase {
public:
    CEffectInstance(QXObjectBase* object, const EffectInfo* info);
    bool Mark4GC(uint32_t* bits, int bitCount) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* context) override;
    void PreFree() override;

    // The implementing object's member `name` becomes the values: below two
    // a single value (float a number, int an int32, bool an int32 of the
    // byte, sampler the index of the sprite of that name or -1), else an
    // array of them. Values: floats, int32s, bytes or texts (const char*)
    // by type (EffectValueType).
    void SetParam(const char* name, int32_t type, int32_t count, const void* values);

    // Parameter access by name. GetVar: any member of the implementing
    // object, or null. GetParamVar: a parameter's member (made, undefined,
    // when missing), null for a name that is no parameter.
    RValue* GetVar(const char* name);
    RValue* GetParamVar(const char* name);
    // A new struct of class "EffectParameterObject" holding every
    // parameter's current value, in definition order; false (out untouched)
    // without an implementing object or parameters.
    bool GetParamVars(RValue* out);
    // A new array of the parameter names; false (result untouched) without
    // an implementing object or parameters.
    bool GetParamNames(RValue* result);
    // Sets a parameter's member; false for a name that is no parameter.
    bool SetParamVar(const char* name, const RValue* value);
    // Every parameter that is a member of values takes its value; false
    // without an implementing object, values or parameters.
    bool SetParamVars(QXObjectBase* values);

    QXObjectBase* m_object;  // null once dropped
    const EffectInfo* m_info;
    int32_t m_number;
    int32_t m_lastStepped = -1;
};

class CFilterHost : public QXObjectBase {
public:
    enum { kVTime, kPTime, kDimensions, kTexelSize, kCamOffset, kPreMultiply, kCommonCount };

    CFilterHost(Shader* shader, const EffectInfo* info);
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* context) override;

    Shader* m_shader;
    const EffectInfo* m_info;
    int32_t m_tempSurface = -1;
    int64_t m_start = -1, m_elapsed = 0;
    int m_common[kCommonCount] = {};
    // Per parameter: its uniform handle (a sampler's unit), and for
    // samplers the handles of "<name>Dimensions" and "<name>TexelSize".
    std::vector<int> m_handles, m_dimensions, m_texelSizes;
    float m_world[16] = {}, m_view[16] = {}, m_projection[16] = {};
};

// A struct value whose object is an EffectInstance.
bool IsRValueAnEffect(const RValue* value);
// The implementing object of such a value, else null.
QXObjectBase* GetEffectFromRValue(const RValue* value);
// The member of that name, or null (found tells which).
RValue* GetObjectVar(QXObjectBase* object, const char* name, bool* found);
// Calls the member of that name when it is a method; otherwise nothing.
void CallObjectFunc(QXObjectBase* object, const char* name, int argc, RValue* args);

// The FilterHost's drawing around its layer (FilterDraw.cpp).
void FilterHost_LayerBegin(CFilterHost* host);
void FilterHost_LayerEnd(CFilterHost* host);
