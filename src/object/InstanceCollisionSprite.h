// What the instance collision code reads of an instance's collision sprite
// (the mask sprite when mask_index is set, else the sprite).
#pragma once

class CInstance;
class CSprite;
struct tagQXRECT;

// The collision sprite, or null when there is none.
CSprite* CollisionSprite(const CInstance* instance);
// The sprite's box relative to the instance origin, scaled: the stored box
// (right and bottom one past the last pixel) or the nine-slice figure's box.
tagQXRECT CollisionLocalBox(const CInstance* instance, const CSprite& sprite);
