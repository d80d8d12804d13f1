// The text-track properties of evaluation nodes: frame size and spacings,
// and the text effects. Writes to a node of another track kind are ignored.
#pragma once

#include "core/ObjectBase.h"

class TrackEvalNode;

// The node of self when it is one, else null.
TrackEvalNode* EvalNodeOf(QXObjectBase* self);

// Getter and setter of each text property, in the node's list order.
#define SOLVANE_EVAL_NODE_TEXT_ACCESSORS(P)                                                                            \
    RValue& SequenceEvalNode_prop_Get##P(QXObjectBase* self, QXObjectBase* other, RValue& result, int argc,           \
                                         RValue** args);                                                              \
    RValue& SequenceEvalNode_prop_Set##P(QXObjectBase* self, QXObjectBase* other, RValue& result, int argc,           \
                                         RValue** args);
SOLVANE_EVAL_NODE_TEXT_ACCESSORS(FrameSizeX)
SOLVANE_EVAL_NODE_TEXT_ACCESSORS(FrameSizeY)
SOLVANE_EVAL_NODE_TEXT_ACCESSORS(CharacterSpacing)
SOLVANE_EVAL_NODE_TEXT_ACCESSORS(LineSpacing)
SOLVANE_EVAL_NODE_TEXT_ACCESSORS(ParagraphSpacing)
SOLVANE_EVAL_NODE_TEXT_ACCESSORS(Thickness)
SOLVANE_EVAL_NODE_TEXT_ACCESSORS(CoreColour)
SOLVANE_EVAL_NODE_TEXT_ACCESSORS(GlowStart)
SOLVANE_EVAL_NODE_TEXT_ACCESSORS(GlowEnd)
SOLVANE_EVAL_NODE_TEXT_ACCESSORS(GlowColour)
SOLVANE_EVAL_NODE_TEXT_ACCESSORS(OutlineDist)
SOLVANE_EVAL_NODE_TEXT_ACCESSORS(OutlineColour)
SOLVANE_EVAL_NODE_TEXT_ACCESSORS(ShadowSoftness)
SOLVANE_EVAL_NODE_TEXT_ACCESSORS(ShadowOffsetX)
SOLVANE_EVAL_NODE_TEXT_ACCESSORS(ShadowOffsetY)
SOLVANE_EVAL_NODE_TEXT_ACCESSORS(ShadowColour)
SOLVANE_EVAL_NODE_TEXT_ACCESSORS(EffectsEnabled)
SOLVANE_EVAL_NODE_TEXT_ACCESSORS(GlowEnabled)
SOLVANE_EVAL_NODE_TEXT_ACCESSORS(OutlineEnabled)
SOLVANE_EVAL_NODE_TEXT_ACCESSORS(DropShadowEnabled)
#undef SOLVANE_EVAL_NODE_TEXT_ACCESSORS
