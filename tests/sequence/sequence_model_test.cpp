// The sequence object model: the track tree's lists as tracks are added and
// moved, the track types with their classes and stores, links between
// tracks (late, missing and looping), the objects a sequence's instance
// tracks create (through nested sequences, also ones that contain
// themselves), real keyframes following their shared curves, and what the
// collector keeps of a sequence.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/CollectorHooks.h"
#include "core/CollectorState.h"
#include "core/Error.h"
#include "core/RunSwitches.h"
#include "core/ScriptErrorLog.h"
#include "core/WeakRef.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceObject.h"
#include "sequence/SequenceTracks.h"

namespace {

// Roots what a test builds and lets it go at the end; connects the tables
// of sequences and curves to the test's own.
class SequenceModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_self = this;
        m_savedLinks = g_SequenceTableLinks;
        g_SequenceTableLinks.sequenceAt = [](int32_t i) -> CSequence* {
            const auto& table = s_self->m_sequences;
            return i >= 0 && size_t(i) < table.size() ? table[size_t(i)] : nullptr;
        };
        g_SequenceTableLinks.curveAt = [](int32_t i) -> CAnimCurve* {
            const auto& table = s_self->m_curves;
            return i >= 0 && size_t(i) < table.size() ? table[size_t(i)] : nullptr;
        };
    }
    void TearDown() override
    {
        // The shared prototypes these objects made outside a game hold the
        // properties under this process's slot numbers of the moment; a game
        // started later must make its own (as a restart, which frees the
        // object world, does), so they are let go with the objects.
        std::set<QXObjectBase*> prototypes;
        for (QXObjectBase* o : m_roots)
            if (o->m_prototype && o->m_prototype->m_kind == OBJECT_KIND_SHARED_PROTOTYPE) prototypes.insert(o->m_prototype);
        for (QXObjectBase* p : prototypes) RemoveGlobalObject(p);
        for (QXObjectBase* o : m_roots) RemoveGlobalObject(o);
        g_SequenceTableLinks = m_savedLinks;
        s_self = nullptr;
    }
    template <typename T>
    T* Keep(T* object)
    {
        AddGlobalObject(object);
        m_roots.push_back(object);
        return object;
    }
    // A sequence entered in the test's sequence table.
    CSequence* TableSequence()
    {
        CSequence* s = Keep(new CSequence());
        s->m_index = int32_t(m_sequences.size());
        m_sequences.push_back(s);
        return s;
    }
    template <typename Key>
    static Key* AddKey(KeyframeStore<Key>* store, float at, const std::function<void(Key&)>& fill)
    {
        auto* key = new Key();
        key->m_channel = 0;
        fill(*key);
        auto channels = std::make_unique<KeyChannelMap<Key>>();
        channels->Insert(0, key);
        EXPECT_TRUE(store->AddKeyframe(false, false, std::move(channels), at, 1.0f));
        return key;
    }

    inline static SequenceModel* s_self = nullptr;
    std::vector<QXObjectBase*> m_roots;
    std::vector<CSequence*> m_sequences;
    std::vector<CAnimCurve*> m_curves;
    SequenceTableLinks m_savedLinks;
};

// The names of a list from its first track on, checking that every track's
// previous link and parent agree and that the list ends at last.
std::string ListOf(CSequenceBaseClass* owner, CSequenceBaseTrack* first, CSequenceBaseTrack* last)
{
    std::string out;
    CSequenceBaseTrack* previous = nullptr;
    for (CSequenceBaseTrack* t = first; t; t = t->m_next) {
        if (t->m_prev != previous) return "bad previous link at " + t->m_name;
        if (t->m_parent != owner) return "bad parent at " + t->m_name;
        out += t->m_name;
        previous = t;
    }
    if (previous != last) return out + " (bad last)";
    return out;
}

CSequenceBaseTrack* Named(const char* name)
{
    CSequenceBaseTrack* t = SequenceTrack_Create(kSeqTrackGroup);
    t->m_name = name;
    return t;
}

TEST_F(SequenceModel, TrackListsAsTracksAreAddedAndMoved)
{
    CSequence* one = Keep(new CSequence());
    CSequence* two = Keep(new CSequence());
    auto list = [](CSequence* s) { return ListOf(s, s->m_firstTrack, s->m_lastTrack); };
    auto children = [](CSequenceBaseTrack* t) { return ListOf(t, t->m_firstChild, t->m_lastChild); };
    CSequenceBaseTrack* a = Named("A");
    CSequenceBaseTrack* b = Named("B");
    CSequenceBaseTrack* t = Named("T");
    one->AddTrack(a, true);
    one->AddTrack(b, true);
    one->AddTrack(t, false);
    EXPECT_EQ(list(one), "TAB");
    one->AddTrack(t, true);  // to the end of its own list
    EXPECT_EQ(list(one), "ABT");
    two->AddTrack(a, true);  // the first track moves to another sequence
    EXPECT_EQ(list(one), "BT");
    EXPECT_EQ(list(two), "A");
    two->AddTrack(t, false);  // the last track moves
    EXPECT_EQ(list(one), "B");
    EXPECT_EQ(list(two), "TA");
    b->AddTrack(t, true);  // from a sequence into a track
    EXPECT_EQ(list(two), "A");
    EXPECT_EQ(children(b), "T");
    two->AddTrack(b, true);  // the only track: the old list is left empty
    EXPECT_EQ(list(one), "");
    EXPECT_EQ(one->m_firstTrack, nullptr);
    EXPECT_EQ(one->m_lastTrack, nullptr);
    EXPECT_EQ(list(two), "AB");
    one->AddTrack(nullptr, true);
    EXPECT_EQ(list(one), "");

    // A track put under itself, or under one of its own sub-tracks, would
    // make the tree a loop: nothing changes.
    CSequenceBaseTrack* inner = Named("I");
    t->AddTrack(inner, true);
    b->AddTrack(b, true);
    inner->AddTrack(b, true);
    EXPECT_EQ(list(two), "AB");
    EXPECT_EQ(children(b), "T");
    EXPECT_EQ(children(t), "I");
    EXPECT_EQ(children(inner), "");
}

TEST_F(SequenceModel, ATrackWhoseParentIsNeitherSequenceNorTrackIsAScriptError)
{
    CSequence* sequence = Keep(new CSequence());
    CSequenceBaseTrack* track = Keep(Named("T"));
    track->m_parent = sequence->m_momentKeyframes;
    ScriptErrorLog log;
    std::vector<std::string> thrown;
    try {
        sequence->AddTrack(track, true);
    } catch (const QXQBLException& e) {
        thrown.push_back(e.Error() ? e.Error()->message : "thrown value");
    }
    std::vector<std::string> errors = log.Take();
    errors.insert(errors.end(), thrown.begin(), thrown.end());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Sequence track has invalid parent"), std::string::npos) << errors[0];
    EXPECT_EQ(sequence->m_firstTrack, nullptr);
}

TEST_F(SequenceModel, EveryTrackTypeWithItsClassAndStore)
{
    struct Row {
        int32_t type;
        const char* name;       // in the game data; null: no track
        const char* className;  // its script class
        const char* prototype;
        std::function<bool(IKeyframeStore*)> storeOfItsKeys;  // null: no store
    };
    auto of = [](auto* key) {
        using Key = std::remove_pointer_t<decltype(key)>;
        return [](IKeyframeStore* s) { return dynamic_cast<KeyframeStore<Key>*>(s) != nullptr; };
    };
    const Row rows[] = {
        {0, nullptr, nullptr, nullptr, nullptr},
        {1, "GraphicTrack", "SequenceTrack", "SequenceTrackPrototype", of((CGraphicTrackKey*)nullptr)},
        {2, "AudioTrack", "SequenceTrack", "SequenceTrackPrototype", of((CAudioTrackKey*)nullptr)},
        {3, "RealTrack", "SequenceRealTrack", "SequenceRealTrackPrototype", of((CRealTrackKey*)nullptr)},
        {4, "ColourTrack", "SequenceColourTrack", "SequenceColourPrototype", of((CColorTrackKey*)nullptr)},
        {5, "BoolTrack", "SequenceTrack", "SequenceTrackPrototype", of((CBoolTrackKey*)nullptr)},
        {6, "StringTrack", "SequenceTrack", "SequenceTrackPrototype", of((CStringTrackKey*)nullptr)},
        {7, "SequenceTrack", "SequenceTrack", "SequenceTrackPrototype", of((CSequenceTrackKey*)nullptr)},
        {8, "ClipMaskTrack", "SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype", nullptr},
        {9, "ClipMask_Mask", "SequenceTrack", "SequenceTrackPrototype", nullptr},
        {10, "ClipMask_Subject", "SequenceTrack", "SequenceTrackPrototype", nullptr},
        {11, "GroupTrack", "SequenceTrack", "SequenceTrackPrototype", nullptr},
        {12, nullptr, nullptr, nullptr, nullptr},
        {13, "SpriteFramesTrack", "SequenceTrack", "SequenceTrackPrototype", of((CSpriteFramesTrackKey*)nullptr)},
        {14, "InstanceTrack", "SequenceTrack", "SequenceTrackPrototype", of((CInstanceTrackKey*)nullptr)},
        {15, nullptr, nullptr, nullptr, nullptr},
        {16, nullptr, nullptr, nullptr, nullptr},
        {17, "TextTrack", "SequenceTrack", "SequenceTrackPrototype", of((CTextTrackKey*)nullptr)},
        {18, "ParticleTrack", "SequenceTrack", "SequenceTrackPrototype", of((CParticleTrackKey*)nullptr)},
        {19, "AudioEffectTrack", "SequenceAudioEffectTrack", "SequenceAudioEffectTrackPrototype",
         of((CAudioEffectTrackKey*)nullptr)},
        {20, nullptr, nullptr, nullptr, nullptr},
        {-1, nullptr, nullptr, nullptr, nullptr},
    };
    int32_t previousIndex = -1;
    QXObjectBase* trackPrototype = nullptr;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        CSequenceBaseTrack* track = SequenceTrack_Create(row.type);
        if (!row.name) {
            EXPECT_EQ(track, nullptr);
            EXPECT_EQ(SeqTrackType_Name(row.type), nullptr);
            continue;
        }
        ASSERT_NE(track, nullptr);
        Keep(track);
        EXPECT_STREQ(SeqTrackType_Name(row.type), row.name);
        EXPECT_EQ(SeqTrackType_FromName(row.name), row.type);
        EXPECT_EQ(track->m_kind, OBJECT_KIND_SEQUENCE_TRACK);
        EXPECT_EQ(track->m_type, row.type);
        EXPECT_STREQ(track->m_class, row.className);
        ASSERT_NE(track->m_prototype, nullptr);
        EXPECT_STREQ(track->m_prototype->m_class, row.prototype);
        // One prototype shared by every track of a class.
        if (std::string(row.className) == "SequenceTrack") {
            if (!trackPrototype) trackPrototype = track->m_prototype;
            EXPECT_EQ(track->m_prototype, trackPrototype);
        }
        // Indices count up through the run, each track in the registry.
        EXPECT_GT(track->m_index, previousIndex);
        previousIndex = track->m_index;
        EXPECT_EQ(SeqTrackRegistry_Find(track->m_index), track);
        if (row.storeOfItsKeys) {
            ASSERT_NE(track->getKeyframeStore(), nullptr);
            EXPECT_TRUE(row.storeOfItsKeys(track->getKeyframeStore()));
            EXPECT_EQ(track->getKeyframeStore()->getKeyframeCount(), 0);
            EXPECT_EQ(*track->getKeyframeStoreRef(), track->getKeyframeStore());
        } else {
            EXPECT_EQ(track->getKeyframeStore(), nullptr);
            EXPECT_EQ(track->getKeyframeStoreRef(), nullptr);
            EXPECT_EQ(track->getKeyframeCount(), 0);
        }
        EXPECT_TRUE(track->visible());
        EXPECT_TRUE(track->enabled());
    }
    EXPECT_EQ(SeqTrackType_FromName("NoTrack"), -1);
}

TEST_F(SequenceModel, LinkedTracksLateMissingAndLooping)
{
    auto frames = [&]() { return Keep(new CSequenceSpriteFramesTrack()); };
    auto fill = [](CSequenceSpriteFramesTrack* t, int n) {
        for (int i = 0; i < n; ++i) AddKey<CSpriteFramesTrackKey>(t->Keyframes(), float(i), [](auto&) {});
    };
    CSequenceSpriteFramesTrack* a = frames();
    CSequenceSpriteFramesTrack* b = frames();
    CSequenceSpriteFramesTrack* c = frames();
    fill(a, 1);
    fill(b, 2);
    fill(c, 3);

    // A link to an index no track has: unlinked, its own keyframes.
    a->SetOverride(new TrackLinkOverride(c->m_index + 1000));
    EXPECT_EQ(a->getLinkedTrack(), nullptr);
    EXPECT_EQ(a->getKeyframes(), a->getKeyframeStore());
    EXPECT_EQ(a->getKeyframeCount(), 1);

    // A chain is followed to its last track.
    a->SetOverride(new TrackLinkOverride(b->m_index));
    b->SetOverride(new TrackLinkOverride(c->m_index));
    EXPECT_EQ(a->getLinkedTrack(), b);
    EXPECT_EQ(a->getKeyframes(), c->getKeyframeStore());
    EXPECT_EQ(a->getKeyframeCount(), 3);

    // A chain that comes back to itself has no last track: each keeps its own.
    c->SetOverride(new TrackLinkOverride(a->m_index));
    EXPECT_EQ(a->getKeyframeCount(), 1);
    EXPECT_EQ(b->getKeyframeCount(), 2);
    EXPECT_EQ(c->getKeyframeCount(), 3);
    c->SetOverride(new TrackLinkOverride(c->m_index));  // to itself
    EXPECT_EQ(c->getKeyframeCount(), 3);
    EXPECT_EQ(a->getKeyframeCount(), 1);  // a -> b -> c -> c has no last track either

    // A link to a track not built yet is found once it is.
    CSequenceSpriteFramesTrack* d = frames();
    d->SetOverride(new TrackLinkOverride(d->m_index + 1));
    EXPECT_EQ(d->getLinkedTrack(), nullptr);
    CSequenceSpriteFramesTrack* e = frames();
    fill(e, 4);
    EXPECT_EQ(d->getLinkedTrack(), e);
    EXPECT_EQ(d->getKeyframeCount(), 4);

    // Hidden and disabled entries.
    e->SetOverride(new TrackOverride(kSeqOverrideHidden));
    EXPECT_FALSE(e->visible());
    EXPECT_TRUE(e->enabled());
    e->SetOverride(new TrackOverride(kSeqOverrideDisabled));
    e->RemoveOverride(kSeqOverrideHidden);
    EXPECT_TRUE(e->visible());
    EXPECT_FALSE(e->enabled());
}

TEST_F(SequenceModel, ObjectsASequenceCreatesThroughNestedSequences)
{
    auto instances = [&](CSequenceBaseClass* parent, std::vector<std::vector<int32_t>> keyframes) {
        auto* t = new CSequenceInstanceTrack();
        SeqTrackList_Add(parent, t, true);
        float at = 0;
        for (const auto& objects : keyframes) {
            auto channels = std::make_unique<KeyChannelMap<CInstanceTrackKey>>();
            int32_t channel = 0;
            for (int32_t object : objects) {
                auto* key = new CInstanceTrackKey();
                key->m_channel = channel;
                key->m_objectIndex = object;
                channels->Insert(channel++, key);
            }
            EXPECT_TRUE(t->Keyframes()->AddKeyframe(false, false, std::move(channels), at++, 1));
        }
        return t;
    };
    auto nests = [&](CSequenceBaseClass* parent, std::vector<int32_t> indices) {
        auto* t = new CSequenceSequenceTrack();
        SeqTrackList_Add(parent, t, true);
        float at = 0;
        for (int32_t index : indices) AddKey<CSequenceTrackKey>(t->Keyframes(), at++, [&](auto& k) { k.m_sequence = index; });
        return t;
    };
    auto ids = [](CSequence* s) {
        int32_t count = -1;
        int32_t* array = s->GetObjectIDs(count);
        std::vector<int32_t> out(array, array + (array ? count : 0));
        EXPECT_EQ(array == nullptr, count == 0);
        delete[] array;
        return out;
    };

    CSequence* plain = TableSequence();
    SeqTrackList_Add(plain, Named("group"), true);
    EXPECT_EQ(ids(plain), std::vector<int32_t>{});

    CSequence* inner = TableSequence();  // objects 7 and 3
    instances(inner, {{7}, {3, -1}});
    CSequence* outer = TableSequence();
    instances(outer, {{-1}, {5}, {7}});
    CSequenceBaseTrack* group = Named("group");
    SeqTrackList_Add(outer, group, true);
    nests(group, {inner->m_index, 99, plain->m_index});  // 99: past the table
    instances(group, {{2, 5}});
    EXPECT_EQ(ids(outer), (std::vector<int32_t>{5, 7, 3, 2}));

    // A sequence that contains itself, directly and through another.
    CSequence* self = TableSequence();
    instances(self, {{11}});
    nests(self, {self->m_index});
    EXPECT_EQ(ids(self), std::vector<int32_t>{11});
    CSequence* ping = TableSequence();
    CSequence* pong = TableSequence();
    instances(ping, {{1}});
    instances(pong, {{2}});
    nests(ping, {pong->m_index});
    nests(pong, {ping->m_index, outer->m_index});
    EXPECT_EQ(ids(ping), (std::vector<int32_t>{1, 2, 5, 7, 3}));
    EXPECT_EQ(ids(pong), (std::vector<int32_t>{2, 1, 5, 7, 3}));

    // What a new sequence shows scripts.
    EXPECT_EQ(plain->m_kind, OBJECT_KIND_SEQUENCE);
    EXPECT_STREQ(plain->m_class, "Sequence");
    EXPECT_STREQ(plain->m_prototype->m_class, "SequencePrototype");
    for (const char* name : kSequenceEventVariables) {
        RValue* v = plain->FindValue(name);
        ASSERT_NE(v, nullptr) << name;
        EXPECT_EQ(v->Kind(), uint32_t(VALUE_REAL)) << name;
        EXPECT_EQ(v->val, -1.0) << name;
    }
}

// A stand-in for a curve of the curve table: only its change tracking.
class TestCurve : public CSequenceBaseClass {
public:
    TestCurve() : CSequenceBaseClass(OBJECT_KIND_ANIMCURVE) {}
};

CAnimCurve* AsCurve(TestCurve* c) { return reinterpret_cast<CAnimCurve*>(c); }

TEST_F(SequenceModel, RealKeyframesFollowTheirSharedCurvesNotTheirKeys)
{
    TestCurve* shared = Keep(new TestCurve());
    m_curves.push_back(AsCurve(shared));
    auto* track = Keep(new CSequenceRealTrack());
    CRealTrackKey* key = AddKey<CRealTrackKey>(track->Keyframes(), 0, [](auto& k) { k.m_curveIndex = 0; });
    auto* colour = Keep(new CSequenceColorTrack());
    CColorTrackKey* colourKey = AddKey<CColorTrackKey>(colour->Keyframes(), 0, [](auto& k) { k.m_curveIndex = 0; });
    KeyframeBase* real = track->Keyframes()->At(0);
    KeyframeBase* coloured = colour->Keyframes()->At(0);
    const int32_t seenReal = real->m_changeIndex, seenColour = coloured->m_changeIndex;

    key->MarkDirty();
    colourKey->MarkDirty();
    EXPECT_FALSE(real->IsDirty(seenReal));
    EXPECT_TRUE(coloured->IsDirty(seenColour));
    const int32_t seenColourAgain = coloured->m_changeIndex;
    shared->MarkDirty();
    EXPECT_TRUE(real->IsDirty(seenReal));
    EXPECT_EQ(real->m_changeIndex, shared->m_changeIndex);
    EXPECT_TRUE(track->IsKeyframeStoreDirty(seenReal));
    EXPECT_EQ(track->GetKeyframeStoreChangeIndex(), shared->m_changeIndex);
    EXPECT_FALSE(coloured->IsDirty(seenColourAgain));
    // The script-visible curve of a key: its own when it owns one, else the
    // table's.
    EXPECT_EQ(key->GetCurve(), AsCurve(shared));
    key->m_curveIndex = 5;
    EXPECT_EQ(key->GetCurve(), nullptr);
}


TEST_F(SequenceModel, TheCollectorKeepsWhatASequenceReaches)
{
    // A headless game run earlier in the process turns whole collections
    // off; this test asks for them.
    const bool headless = std::exchange(g_Switches.headless, false);
    const bool collecting = std::exchange(fGarbageCollection, true);
    CSequence* sequence = TableSequence();
    CSequence* nested = new CSequence();  // reached only through a key's index
    m_sequences.push_back(nested);
    auto* track = new CSequenceSequenceTrack();
    sequence->AddTrack(track, true);
    CSequenceTrackKey* key = AddKey<CSequenceTrackKey>(track->Keyframes(), 0, [](auto& k) { k.m_sequence = 1; });
    auto* real = new CSequenceRealTrack();
    track->AddTrack(real, true);
    auto* curve = new TestCurve();  // reached only through the curve table
    m_curves.push_back(AsCurve(curve));
    AddKey<CRealTrackKey>(real->Keyframes(), 0, [](auto& k) { k.m_curveIndex = 0; });
    // A track whose keyframes come from a link keeps its own store too.
    auto* linked = new CSequenceBoolTrack();
    auto* lender = new CSequenceBoolTrack();
    sequence->AddTrack(linked, true);
    sequence->AddTrack(lender, true);
    IKeyframeStore* ownStore = linked->getKeyframeStore();
    linked->SetOverride(new TrackLinkOverride(lender->m_index));
    ASSERT_EQ(linked->getKeyframes(), lender->getKeyframeStore());
    // Reached by nothing: a key, and a keyframe refused for its key.
    auto* stray = new CBoolTrackKey();
    auto refused = std::make_unique<KeyChannelMap<CBoolTrackKey>>();
    auto* refusedKey = new CBoolTrackKey();
    refused->Insert(0, refusedKey);
    AddKey<CBoolTrackKey>(lender->Keyframes(), 2, [](auto&) {});
    EXPECT_FALSE(lender->Keyframes()->AddKeyframe(false, false, std::move(refused), 2, 1));

    // Weak references tell whether the collector freed their targets (it
    // moves objects between table slots, so slots cannot tell).
    struct Watched {
        const char* what;
        CWeakRef* ref;
        bool kept;
    };
    auto watch = [&](const char* what, QXObjectBase* object, bool kept) {
        CWeakRef* ref = Keep(new CWeakRef());
        ref->SetReference(object);
        object->AddWeakReference(ref);
        return Watched{what, ref, kept};
    };
    const std::vector<Watched> watched = {
        watch("track", track, true),
        watch("its store", track->getKeyframeStore(), true),
        watch("its keyframe", track->Keyframes()->At(0), true),
        watch("its key", key, true),
        watch("the nested sequence", nested, true),
        watch("the nested sequence's moments", nested->m_momentKeyframes, true),
        watch("the sub-track", real, true),
        watch("the shared curve", curve, true),
        watch("the linked track's own store", ownStore, true),
        watch("the lender", lender, true),
        watch("a stray key", stray, false),
        watch("the refused keyframe's key", refusedKey, false),
    };
    DoFullGC();
    DoFullGC();
    for (const Watched& w : watched) EXPECT_EQ(w.ref->m_pTarget != nullptr, w.kept) << w.what;

    // Out of the table, the nested sequence goes with the next collection.
    m_sequences.pop_back();
    DoFullGC();
    DoFullGC();
    EXPECT_EQ(watched[4].ref->m_pTarget, nullptr);
    EXPECT_NE(watched[0].ref->m_pTarget, nullptr);
    // Freed tracks leave the registry.
    const int32_t index = real->m_index;
    track->m_firstChild = track->m_lastChild = nullptr;
    real->m_parent = nullptr;
    DoFullGC();
    DoFullGC();
    EXPECT_EQ(SeqTrackRegistry_Find(index), nullptr);
    g_Switches.headless = headless;
    fGarbageCollection = collecting;
}

} // namespace
