// The script side of curves, channels and points: their shared prototypes,
// with the "posx"/"value", "name"/"type"/"iterations"/"points" and
// "name"/"channels" properties.
#pragma once

class QXObjectBase;

QXObjectBase* AnimCurve_PointPrototype();
QXObjectBase* AnimCurve_ChannelPrototype();
QXObjectBase* AnimCurve_CurvePrototype();
