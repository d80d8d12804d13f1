// One pose of a skeleton sprite's skeleton: the skeleton with its animation
// state, the animation and skin selected, the frame it was last posed at
// and its bounding-box polygons. Frames, the engine's unit of animation,
// map onto track time here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CInstance;
class CSprite;
class CSkeletonSprite;
class CSkeletonInstance;
struct tagQXRECT;
struct spSkeleton;
struct spSkeletonData;
struct spSkeletonBounds;
struct spAnimation;
struct spAnimationState;
struct spAnimationStateData;
struct spEvent;
struct spTrackEntry;
struct spAttachment;
struct spAtlas;
struct spColor;
struct spRegionAttachment;
class CSkeletonSkin;

// What a pose needs of the instance it is posed for; the object layer hands
// these over at start-up. Unset, an instance's image speed reads 1 and
// nothing is delivered.
struct SkeletonInstanceHooks {
    float (*imageSpeed)(CInstance* instance) = nullptr;
    // The animation-update event, raised whenever an instance is posed.
    void (*animationUpdate)(CInstance* instance) = nullptr;
    // A keyed event of track `track` reaching the instance.
    void (*keyedEvent)(CInstance* instance, int track, const spEvent* event) = nullptr;
    // The sprite of the instance's sprite_index, or null.
    const CSprite* (*spriteOf)(CInstance* instance) = nullptr;
    // The instance's own pose (made on first use), or null.
    CSkeletonInstance* (*poseOf)(CInstance* instance) = nullptr;
};
void Skeleton_SetInstanceHooks(const SkeletonInstanceHooks& hooks);
// The instance's pose through the hook; null without one.
CSkeletonInstance* Skeleton_PoseOf(CInstance* instance);
const CSprite* Skeleton_SpriteOf(CInstance* instance);

class CSkeletonInstance {
public:
    explicit CSkeletonInstance(CSkeletonSprite* sprite);
    // A copy of another pose: its tracks, skin, custom attachments, shown
    // attachments, mixes and collision flag, posed at its frame and angle.
    explicit CSkeletonInstance(const CSkeletonInstance& source);
    ~CSkeletonInstance();
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    void SetupSkeletonData(spSkeletonData* data);

    // name null: the data's first animation (track 0 only). True when the
    // new entry mixes in (a mix duration other than 0).
    bool SelectAnimationExt(const char* name, int track, bool loop, CInstance* instance);
    bool SelectAnimation(const char* name, bool loop, CInstance* instance)
    {
        return SelectAnimationExt(name, 0, loop, instance);
    }
    // The track's animation name, or "".
    const char* GetAnimation(int track) const;
    void SetAnimationMix(const char* from, const char* to, float duration);
    // name null: the default skin. Lets go of a skin game code built.
    void SelectSkin(const char* name);
    // Shows a skin game code built (false, nothing changed, when it was
    // built for another skeleton or is gone).
    bool SelectCustomSkin(CSkeletonSkin* skin);
    // A new skin holding the named skins' attachments, in order; unknown
    // names are reported and skipped.
    CSkeletonSkin* CreateSkinFromSkins(const char* name, const char* const* names, int count);
    const char* GetSkin() const;
    void SetOnlySkinSlots();

    // Duration of track's animation x the sprite's frame rate.
    float FrameCount(const CSprite* sprite, int track) const;
    // Seconds; 0 (and a warning) when unknown.
    float GetDuration(const char* animation) const;

    // Poses at frame (wrapped into the animation's frames); true when the
    // pose was recomputed.
    bool SetAnimationTransform(float frame, float xscale, float yscale, float angle, CInstance* instance,
                               const CSprite* sprite);

    // The bounding box of the bounding-box attachments the slots show now,
    // turned by minus the pose's angle; false without any.
    bool GetBoundingBox(float& minX, float& minY, float& maxX, float& maxY);

    // The pose's bounds turned by minus its angle (relative to its position).
    const spSkeletonBounds* RotatedBounds() const { return m_rotatedBounds; }
    void MarkChanged() { m_changed = true; }
    // The pose's frame position scaled, as an instance's image index is when
    // the animation's length in frames changes.
    void ScaleFrame(float factor) { m_frame *= factor; }

    // Drawing the instance also draws its bounds.
    bool m_drawCollision = false;

    // Tracks: nothing for a track that does not exist.
    void ClearAnimation(int track, bool fadeOut, float mixDuration);
    // The track's time in frames of the game's rate, within the animation.
    float ImageIndex(int track) const;
    void SetImageIndex(int track, float frame);
    bool Looping(int track) const;
    bool Finished(int track) const;
    // Length in frames of the game's rate; 0 (and a warning) when unknown.
    int GetFrames(const char* animation) const;
    // Frames of the event's keys in the animation; false (and a warning)
    // when there are none.
    bool GetAnimationEventFrames(const char* animation, const char* event, std::vector<float>& frames) const;

    // Slots: the shown attachment's name ("" for none or an unknown slot);
    // an attachment of the current skin, else of any skin (null clears).
    // Skins first (unless customOnly), then the custom attachments.
    const char* GetAttachment(const char* slot) const;
    void SetAttachment(const char* slot, const char* attachment, bool customOnly = false);
    // The name when a skin has it for the slot (skipped when customOnly) or a
    // custom attachment has it (any slot when slot is null); else null.
    const char* FindAttachment(const char* slot, const char* name, bool customOnly = false) const;

    // Custom region attachments made at run time from a texture rectangle
    // (u, v to u2, v2 on the texture) or a sprite frame. Replace: an
    // existing custom attachment of the name gives way (its slots show the
    // new one); without, a second of the name is a script error.
    bool CreateAttachment(const char* name, const char* pageName, int textureId, int width, int height, float u,
                          float v, float u2, float v2, float x, float y, float xscale, float yscale, float rotation,
                          const spColor& colour, bool replace);
    bool CreateAttachment(const char* name, const CSprite* sprite, int frame, float xOrigin, float yOrigin,
                          float xscale, float yscale, float rotation, unsigned int colour, float alpha, bool replace);
    // False when no custom attachment has the name.
    bool DestroyAttachment(const char* name);
    int CustomAttachmentCount() const { return int(m_customAttachments.size()); }

    // Setup data and current state of a bone, as named values (see
    // SkeletonBoneFields); false for an unknown bone.
    bool GetBoneData(const char* bone, struct SkeletonBoneFields& out) const;
    bool SetBoneData(const char* bone, const struct SkeletonBoneFields& in);
    // Room coordinates: the instance's position and angle (degrees).
    bool GetBoneState(float instanceX, float instanceY, float imageAngle, const char* bone,
                      struct SkeletonBoneFields& out) const;
    bool SetBoneState(float instanceX, float instanceY, float imageAngle, const char* bone,
                      const struct SkeletonBoneFields& in);
    // Per slot: name, bone name and the shown attachment ("(none)").
    void GetSlotData(std::vector<struct SkeletonSlotRow>& rows) const;
    void SetSlotColour(const char* slot, unsigned int colour);
    void SetSlotAlpha(const char* slot, float alpha);
    // Red, green, blue bytes and alpha byte 255; -1 for an unknown slot.
    int64_t GetSlotColour(const char* slot) const;
    float GetSlotAlpha(const char* slot) const;

    // The current pose's bounding-box polygons (turned by minus its angle).
    int GetNumBoundingBoxAttachments();
    bool GetBoundingBoxAttachment(int index, std::string& name, std::vector<float>& points);

    // Collision. Each poses at frame, scales and angle first; positions are
    // room coordinates. The box: 1 with the bounds moved by (x, y), 0 (box
    // untouched) without bounding boxes.
    int ComputeBoundingBox(tagQXRECT* box, float frame, float x, float y, float xscale, float yscale, float angle);
    bool PointCollision(float frame, float x, float y, float xscale, float yscale, float angle, float px, float py);
    bool LineCollision(float frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                       float x2, float y2);
    bool RectangleCollision(float frame, float x, float y, float xscale, float yscale, float angle, float x1,
                            float y1, float x2, float y2);
    bool EllipseCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                          const tagQXRECT* ellipse);
    bool SpriteCollision(float frame, float x, float y, float xscale, float yscale, float angle, const CSprite* sprite,
                         const tagQXRECT* box, int spriteFrame, float spriteX, float spriteY, float spriteXscale,
                         float spriteYscale, float spriteAngle);
    bool SkeletonCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                           CSkeletonInstance* other, float otherFrame, float otherX, float otherY, float otherXscale,
                           float otherYscale, float otherAngle);

    spSkeleton* Skeleton() const { return m_skeleton; }
    spSkeletonData* Data() const { return m_data; }
    spAnimationState* State() const { return m_state; }
    float Frame() const { return m_frame; }
    int Direction() const { return m_direction; }

    // Called by the animation state for each keyed event.
    void EventCallback(int track, int type, spEvent* event);

    // The instance on whose behalf a skeleton is posed or drawn; keyed
    // events go to it.
    static CInstance* ms_drawInstance;

private:
    float SpriteRate(const CSprite* sprite) const;
    // The named animation; null and a warning on the console when unknown.
    const spAnimation* FindAnimationOrWarn(const char* name) const;
    void ReleaseCustomSkin();
    void DisposeCustomAttachments();
    spRegionAttachment* FindCustom(const char* name) const;
    void RebuildBounds();
    void RefreshBounds();
    spTrackEntry* Track(int track) const;
    spAttachment* FindSkinAttachment(int slotIndex, const char* name) const;

    float m_frame = 0;
    int m_direction = 0;
    float m_lastRequestedFrame = -1;
    bool m_changed = true;
    float m_angle = 0;
    spSkeleton* m_skeleton = nullptr;
    spSkeletonBounds* m_bounds = nullptr;
    spSkeletonBounds* m_rotatedBounds = nullptr;
    spAnimation* m_currentAnimation = nullptr;
    spAnimationState* m_state = nullptr;
    spAnimationStateData* m_stateData = nullptr;
    spSkeletonData* m_data = nullptr;
    CSkeletonSkin* m_customSkin = nullptr;
    // Custom attachments and their one-page atlases, in creation order.
    std::vector<spRegionAttachment*> m_customAttachments;
    std::vector<spAtlas*> m_customAtlases;
};

// Named values of a bone exchanged with game code. Keys in map order.
struct SkeletonBoneFields {
    enum Field {
        kLength, kX, kY, kAngle, kXScale, kYScale,
        kWorldX, kWorldY, kWorldAngleX, kWorldAngleY, kWorldScaleX, kWorldScaleY, kAppliedAngle,
        kCount
    };
    static const char* const kKeys[kCount];
    double value[kCount] = {};
    bool present[kCount] = {};
    std::string parent;
    bool hasParent = false;
    void Put(Field f, double v) { value[f] = v, present[f] = true; }
};

struct SkeletonSlotRow {
    std::string name, bone, attachment;
};
