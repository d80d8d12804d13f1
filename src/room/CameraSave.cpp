/*
 * Writes the camera table to a save buffer and restores it in two stages. Camera_ReadBlock parses
 * the block into plain records and checks them without touching the live cameras;
 * Camera_DeSerialize then replaces the table from those records. The field order is the format: a
 * change to the writer needs the same change in the reader and in the record size. Scripts travel
 * as numbers, so restoring passes them through the camera's setters.
 */
#include "room/CameraSave.h"

#include <set>
#include <string>

#include "data/Buffer.h"
#include "data/SaveReader.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "room/RoomSave.h"

namespace {

// The smallest entry is an absent flag; a present one takes 4 + 448 bytes.
constexpr uint32_t kRecordBytes = 448;

} // namespace

void Camera_Serialize(IBuffer* buffer)
{
    CCameraManager& manager = CameraManager();
    buffer->WriteS32(manager.m_capacity);
    for (int32_t i = 0; i < manager.m_capacity; ++i) {
        const CCamera* camera = manager.m_cameras[i];
        // Empty slots are written too, so the reader finds exactly one flag per slot of the saved
        // capacity.
        buffer->WriteS32(camera ? 1 : 0);
        if (!camera) continue;
        buffer->WriteS32(camera->m_id);
        // The reader fills its matrix array by position, so this order must match the pointer list
        // in Camera_DeSerialize.
        for (const qxMatrix* m : {&camera->m_projMat, &camera->m_viewMat, &camera->m_viewProjMat, &camera->m_invProjMat,
                                  &camera->m_invViewMat, &camera->m_invViewProjMat})
            for (float value : m->m) buffer->WriteF32(value);
        for (float value : {camera->m_viewX, camera->m_viewY, camera->m_viewWidth, camera->m_viewHeight,
                            camera->m_speedX, camera->m_speedY, camera->m_borderX, camera->m_borderY,
                            camera->m_viewAngle})
            buffer->WriteF32(value);
        buffer->WriteS32(camera->m_target);
        for (const RValue* script : {&camera->m_beginScript, &camera->m_endScript, &camera->m_updateScript})
            buffer->WriteS32(SavedScriptNumber(*script));
        buffer->WriteS32(camera->m_is2D ? 1 : 0);
        buffer->WriteS32(camera->m_viewDirty ? 1 : 0);
    }
}

bool Camera_ReadBlock(SaveReader& r, std::vector<CameraSaveRecord>& out)
{
    const int32_t capacity = r.Count("camera count", 4);
    std::set<int32_t> ids;
    for (int32_t i = 0; i < capacity && r.Ok(); ++i) {
        if (!r.Flag("camera present")) continue;
        // The 448 bytes after the flag are 4 for the id, 384 for six matrices of 16 floats, 36 for
        // nine floats, 4 for the target, 12 for three scripts and 8 for two flags.
        if (r.Ok() && r.BytesLeft() < kRecordBytes) return r.Fail("camera record runs past the end of the data");
        CameraSaveRecord c;
        c.id = r.S32("camera id");
        for (auto& matrix : c.matrices)
            for (float& value : matrix) value = r.F32("camera matrix");
        for (float* field : {&c.view[0], &c.view[1], &c.view[2], &c.view[3], &c.speed[0], &c.speed[1], &c.border[0],
                             &c.border[1], &c.angle})
            *field = r.F32("camera");
        c.target = r.S32("camera target");
        for (int32_t& script : c.scripts) script = r.S32("camera script");
        c.is2D = r.Flag("camera 2D");
        c.dirty = r.Flag("camera dirty");
        // Leaves before the id check, so values from a failed read are not judged; the final
        // return reports the failure.
        if (!r.Ok()) break;
        // Ids are table slots: one outside the saved table would write
        // outside it or grow it without bound.
        if (c.id < 0 || c.id >= capacity || !ids.insert(c.id).second)
            return r.Fail("camera id " + std::to_string(c.id) + " is out of range or given twice");
        // A later failure leaves the earlier records in out, so callers may use it only when the
        // result is true.
        out.push_back(c);
    }
    return r.Ok();
}

void Camera_DeSerialize(const std::vector<CameraSaveRecord>& cameras)
{
    CCameraManager& manager = CameraManager();
    // Emptying the table first means that storing a saved id below cannot destroy a camera
    // restored just before.
    for (int32_t i = 0; i < manager.m_capacity; ++i)
        if (manager.m_cameras[i]) manager.DestroyCamera(i);
    for (const CameraSaveRecord& c : cameras) {
        auto* camera = new CCamera();
        qxMatrix* matrices[] = {&camera->m_projMat, &camera->m_viewMat, &camera->m_viewProjMat,
                                &camera->m_invProjMat, &camera->m_invViewMat, &camera->m_invViewProjMat};
        // The matrices are written straight to the members, so the saved derived ones come back as
        // they were instead of being recomputed.
        for (int m = 0; m < 6; ++m)
            for (int k = 0; k < 16; ++k) matrices[m]->m[k] = c.matrices[m][k];
        camera->m_viewX = c.view[0];
        camera->m_viewY = c.view[1];
        camera->m_viewWidth = c.view[2];
        camera->m_viewHeight = c.view[3];
        camera->m_speedX = c.speed[0];
        camera->m_speedY = c.speed[1];
        camera->m_borderX = c.border[0];
        camera->m_borderY = c.border[1];
        camera->m_viewAngle = c.angle;
        camera->m_target = c.target;
        RValue script;
        SetReal(&script, c.scripts[0]);
        camera->SetBeginScript(script);
        SetReal(&script, c.scripts[1]);
        camera->SetEndScript(script);
        SetReal(&script, c.scripts[2]);
        camera->SetUpdateScript(script);
        camera->m_is2D = c.is2D;
        camera->m_viewDirty = c.dirty;
        // Added last, once its fields are filled; the table takes ownership and grows if the saved
        // id lies beyond it.
        manager.AddCameraToList(camera, c.id);
    }
}
