// Room blocks of a saved game.
#include "room/RoomSave.h"

#include <set>
#include <string>

#include "core/Error.h"
#include "data/Buffer.h"
#include "data/SaveReader.h"
#include "object/Instance.h"
#include "room/Layer.h"
#include "vm/StringResult.h"

namespace {

// Writes 17 values whose order ReadView must match exactly, since the block carries no field
// names.
void WriteView(const CRoomView& view, IBuffer* buffer)
{
    buffer->WriteS32(view.m_visible ? 1 : 0);
    // The view rectangle is saved as whole numbers: 10.75 is written as 10 and read back as 10.0.
    for (float value : {view.m_xview, view.m_yview, view.m_wview, view.m_hview}) buffer->WriteS32(int32_t(value));
    for (int32_t value : {view.m_xport, view.m_yport, view.m_wport, view.m_hport}) buffer->WriteS32(value);
    buffer->WriteF32(view.m_angle);
    for (int32_t value : {view.m_hborder, view.m_vborder, view.m_hspeed, view.m_vspeed, view.m_object,
                          view.m_surfaceId, view.m_cameraId})
        buffer->WriteS32(value);
}

void ReadView(SaveReader& r, CRoomView& view)
{
    view.m_visible = r.Flag("view visible");
    for (float* field : {&view.m_xview, &view.m_yview, &view.m_wview, &view.m_hview}) *field = float(r.S32("view"));
    for (int32_t* field : {&view.m_xport, &view.m_yport, &view.m_wport, &view.m_hport}) *field = r.S32("view port");
    view.m_angle = r.F32("view angle");
    for (int32_t* field : {&view.m_hborder, &view.m_vborder, &view.m_hspeed, &view.m_vspeed, &view.m_object,
                           &view.m_surfaceId, &view.m_cameraId})
        *field = r.S32("view");
}

void WriteInstances(const CInstanceList& list, IBuffer* buffer)
{
    // The reader trusts this number to find the end of the list, so m_count must equal the number
    // of linked instances.
    buffer->WriteS32(list.m_count);
    for (CInstance* instance = list.m_pFirst; instance; instance = instance->m_pNext) instance->Serialise(buffer);
}

// The smallest instance record: 44 four-byte fields, the path flag, the
// layer and the variable count.
constexpr uint32_t kSmallestInstance = 47 * 4;

bool ReadInstances(SaveReader& r, std::vector<InstanceSaveRecord>& out, const char* field)
{
    // Passing the smallest record size, 188 bytes, lets the reader refuse a count the data cannot
    // hold before memory is reserved: 1000 bytes have room for 5 records at most.
    const int32_t count = r.Count(field, kSmallestInstance);
    out.reserve(size_t(count));
    // Stops at the first failed record, which stays half read at the end of the list, so out is
    // usable only when the result is true.
    for (int32_t i = 0; i < count && r.Ok(); ++i) {
        out.emplace_back();
        ReadInstanceRecord(r, out.back());
    }
    return r.Ok();
}

} // namespace

// The order of the writes is the format: ReadRoomRecord reads the same fields in the same
// sequence, and a change here needs the same change there.
void CRoom::Serialise(IBuffer* buffer)
{
    if (m_physicsWorld) QXError("ERROR: game_save unavailable for rooms using physics");
    buffer->Write(m_caption);
    buffer->WriteS32(m_width);
    buffer->WriteS32(m_height);
    buffer->WriteS32(m_speed);
    buffer->WriteS32(m_persistent ? 1 : 0);
    buffer->Write(m_creationCodeText);
    buffer->WriteS32(m_enableViews ? 1 : 0);
    // An empty view slot is written as a default view, because the reader expects exactly
    // kRoomViewCount of them.
    for (const CRoomView* view : m_views) WriteView(view ? *view : CRoomView(), buffer);
    buffer->WriteS32(m_layers.m_count);
    for (const CLayer* layer = m_layers.m_pFirst; layer; layer = layer->m_next) Layer_Serialize(layer, buffer);
    WriteInstances(m_active, buffer);
    WriteInstances(m_deactive, buffer);
}

bool ReadRoomRecord(SaveReader& r, RoomSaveRecord& out)
{
    out.caption = r.Text("room caption");
    out.width = r.S32("room width");
    out.height = r.S32("room height");
    out.speed = r.S32("room speed");
    out.persistent = r.Flag("room persistent");
    out.creationCodeText = r.Text("room creation code");
    out.enableViews = r.Flag("room views enabled");
    for (CRoomView& view : out.views) ReadView(r, view);
    // The smallest layer block: 12 numbers, an empty name and 4 counts.
    const int32_t layers = r.Count("layer count", 16 * 4 + 1);
    // Each layer takes at least 65 bytes, which bounds the count before this allocation.
    out.layers.resize(size_t(layers));
    std::set<int32_t> ids;
    for (LayerSaveRecord& layer : out.layers) {
        if (!ReadLayerRecord(r, layer)) return false;
        // Layers are rebuilt under their saved ids, so two with the same id could not be told
        // apart; insert reports a repeat through second.
        if (!ids.insert(layer.id).second) return r.Fail("layer id " + std::to_string(layer.id) + " is given twice");
    }
    // Both results can be ignored here because they only repeat r.Ok(), which the last line
    // returns.
    ReadInstances(r, out.active, "active instance count");
    ReadInstances(r, out.deactive, "deactivated instance count");
    return r.Ok();
}

// Expects a record that ReadRoomRecord accepted, as nothing is checked again here. Layers are
// rebuilt first, then the active instances, then the deactivated ones.
void CRoom::DeSerialise(const RoomSaveRecord& record, bool isCurrent)
{
    QXStrFree(m_caption);
    m_caption = QXStrDup(record.caption.c_str());
    m_width = record.width;
    m_height = record.height;
    m_speed = record.speed;
    m_persistent = record.persistent;
    QXStrFree(m_creationCodeText);
    m_creationCodeText = QXStrDup(record.creationCodeText.c_str());
    m_enableViews = record.enableViews;
    // Copies into the existing view objects, so all slots of m_views must be filled, unlike in
    // Serialise.
    for (int i = 0; i < kRoomViewCount; ++i) *m_views[i] = record.views[i];
    for (const LayerSaveRecord& layer : record.layers) Layer_DeSerialize(this, layer);
    for (const auto* list : {&record.active, &record.deactive}) {
        // The loop visits the two lists by address, and that address tells which one is being
        // loaded.
        const bool deactivated = list == &record.deactive;
        for (const InstanceSaveRecord& saved : *list) {
            // Position 0,0 is a placeholder: only the id and object index matter here, and
            // DeSerialise applies the saved record before the instance joins the room.
            auto* instance = new CInstance(0.0f, 0.0f, saved.id, saved.objectIndex, false);
            instance->DeSerialise(saved, isCurrent);
            AddLoadedInstance(instance, deactivated, isCurrent);
        }
    }
}
