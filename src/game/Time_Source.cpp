/*
 * Runs callbacks after set periods, from two trees of time sources under fixed roots. A parent
 * owns its children and deletes them with itself. DistributeTime passes a root's pending time down
 * the tree, and ProcessTimeSources then fires the sources whose period is reached, so the time has
 * to be distributed before the pass. Callbacks and arguments are kept alive through the
 * collector's container list. A callback may change the trees while a pass is running: a source
 * inside its own callback is only marked for destruction, and what it replaces is retired until
 * the call returns.
 */
#include "game/Time_Source.h"

#include "core/Console.h"
#include "vm/Code_Function.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Object.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"
#include "vm/Script_Main.h"
#include "vm/VM_Exec.h"
#include "vm/Value_Convert.h"

#include <algorithm>
#include <cmath>

namespace {

// The roots take ids 0 and 1, which is why s_nextId starts at 2.
CTimeSource s_realTimeRoot(TIME_SOURCE_BUILTIN, 0);
CStatefulTimeSource s_gameTimeRoot(TIME_SOURCE_BUILTIN_STATEFUL, 1);
// Ids are never reused, not even across a restart of the game.
int32_t s_nextId = 2;

CTimeSource* const kRoots[] = {&s_realTimeRoot, &s_gameTimeRoot};

void ReportMissing(int32_t id)
{
    g_pDebugConsole->Printf("Error: Index %d does not correspond to an existing time source\n", id);
}

// Searches depth first. A source marked for destruction can no longer be found by its id, but its
// children are still searched.
CTimeSource* FindIn(CTimeSource* source, int32_t id)
{
    for (CConfigurableTimeSource* child : source->m_children) {
        if (!child)
            continue;
        if (child->m_id == id && !child->m_destroyPending)
            return child;
        if (CTimeSource* found = FindIn(child, id))
            return found;
    }
    return nullptr;
}

// Leaves out the source it starts from, and counts sources that are marked for destruction but not
// yet removed.
int32_t CountIn(const CTimeSource* source)
{
    int32_t count = 0;
    for (const CConfigurableTimeSource* child : source->m_children)
        if (child)
            count += 1 + CountIn(child);
    return count;
}

// A method object, or a number naming a built-in function or an existing script.
bool IsCallable(const RValue* value)
{
    const uint32_t kind = RValue_Kind(value);
    if (kind == VALUE_OBJECT)
        return value->pObj != nullptr && value->pObj->m_kind == OBJECT_KIND_METHOD;
    if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_BOOL)
        return false;
    const int32_t index = RValue_ToInt32(value);
    return (index >= 0 && index < g_BuiltinCount) || (index >= FUNCTION_ID_SCRIPT_BASE && Script_Exists(index));
}

// Sets the fields directly and releases nothing, so the hold on a method has to be dropped
// separately, as ReleaseCallback does through the proxy.
void MarkUnset(RValue* value)
{
    value->v64 = 0;
    value->flags = 0;
    value->kind = VALUE_UNSET;
}

} // namespace

// ---- the collector proxy of a method callback ----

TSCallback_GCProxy::TSCallback_GCProxy(const RValue* method) : ZqObjectBase(0, int32_t(VALUE_UNSET)), m_method(*method)
{
    // The container entry keeps the proxy reachable, and Mark passes that on to the method. A
    // source lets go of its proxy by taking it out of the container, not by deleting it.
    m_kind = OBJECT_KIND_CONTAINER;
    Object_RegisterNew(this);
    GCContainerAdd(this);
}

TSCallback_GCProxy::~TSCallback_GCProxy() = default;

bool TSCallback_GCProxy::Mark(uint32_t* bitset, int32_t bitCount)
{
    // When the base class reports false, the method is not queued.
    if (!ZqObjectBase::Mark(bitset, bitCount))
        return false;
    GC_QueueValue(&m_method);
    return true;
}

void TSCallback_GCProxy::Free(bool keepMap)
{
    ZqObjectBase::Free(keepMap);
    // The proxy deletes itself, so it must come from new and must not be touched after this call.
    delete this;
}

void TSCallback_GCProxy::FreeDeferred(bool keepMap, DeferredFreeList* list)
{
    ZqObjectBase::FreeDeferred(keepMap, list);
    delete this;
}

// ---- the roots' operations, shared by every source ----

void CTimeSource::RemoveChild(CTimeSource* child)
{
    // A source passed to itself means "remove all children"; the destructor of user sources uses
    // this. Each child leaves the list before it is deleted, so the list holds no dead pointer in
    // between.
    if (child == this) {
        while (!m_children.empty()) {
            CConfigurableTimeSource* last = m_children.back();
            m_children.pop_back();
            delete last;
        }
        return;
    }
    // Only a direct child is removed; any other source is ignored. Deleting the child takes its
    // whole subtree along.
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return;
    CConfigurableTimeSource* found = *it;
    m_children.erase(it);
    delete found;
}

CConfigurableTimeSource* CTimeSource::FindInCallback()
{
    for (CConfigurableTimeSource* child : m_children)
        if (child)
            if (CConfigurableTimeSource* found = child->FindInCallback())
                return found;
    return nullptr;
}

// The base version marks nothing itself, so a root only passes the mark on and is never removed.
void CTimeSource::MarkForDestroy(bool withChildren)
{
    if (!withChildren)
        return;
    for (CConfigurableTimeSource* child : m_children)
        if (child)
            child->MarkForDestroy(true);
}

void CTimeSource::DistributeTime()
{
    for (CConfigurableTimeSource* child : m_children)
        if (child)
            child->AddTime(m_pendingTime);
    // Cleared so that the same time is not handed out twice.
    m_pendingTime = 0;
}

void CTimeSource::ProcessTimeSources()
{
    // Callbacks may create, destroy and reconfigure sources: walk a copy of the list and look
    // each entry up again before touching it. Sources made during the pass wait for the next.
    const std::vector<CConfigurableTimeSource*> snapshot = m_children;
    for (CConfigurableTimeSource* child : snapshot) {
        if (!child || std::find(m_children.begin(), m_children.end(), child) == m_children.end())
            continue;
        // Marked since an earlier pass or by a callback of this one: it goes without firing.
        if (child->m_destroyPending) {
            RemoveChild(child);
            continue;
        }
        // A source fires at most once per pass, however late it is. With period 100, elapsed 250
        // and endless repetitions it fires once and keeps 50.
        if (child->m_state == TIME_SOURCE_ACTIVE && child->m_elapsed >= child->m_period) {
            child->m_repetitionsCompleted += 1;
            // A count of -1 means endless: it is not lowered, so it never reaches 0.
            if (child->m_repetitionsRemaining > 0)
                child->m_repetitionsRemaining -= 1;
            if (child->m_repetitionsRemaining == 0) {
                // State and counters are settled before Fire, so the callback sees the finished
                // source and can start it again.
                child->m_state = TIME_SOURCE_STOPPED;
                child->m_elapsed = child->m_period;
            } else {
                // Configure makes the period at least 1, so this never divides by zero.
                child->m_elapsed %= child->m_period;
            }
            child->Fire();
        }
        // The pointer is still good after Fire, because destroying a source during its callback,
        // alone or with a tree around it, only marks it.
        child->ProcessTimeSources();
        if (child->m_destroyPending)
            RemoveChild(child);
    }
}

CConfigurableTimeSource* CTimeSource::CreateChild(double period, int32_t units, const RValue* callback,
                                                  const RValue* arguments, int64_t repetitions, int32_t expiryType)
{
    // The source joins the list only once it is configured, so a refused configuration leaves no
    // trace but a used-up id.
    auto* source = new CConfigurableTimeSource(this, s_nextId++);
    try {
        source->Configure(period, units, callback, arguments, repetitions, expiryType);
    } catch (...) {
        delete source;
        throw;
    }
    m_children.push_back(source);
    return source;
}

void CStatefulTimeSource::Start()
{
    SetStateDeep(TIME_SOURCE_ACTIVE);
}

// Overwrites the state of the whole subtree, whatever each source was doing before.
void CStatefulTimeSource::SetStateDeep(int32_t state)
{
    m_state = state;
    for (CConfigurableTimeSource* child : m_children)
        if (child)
            child->SetStateDeep(state);
}

// Only active sources become paused, and Resume wakes only paused ones. A child that was stopped
// before the pause is therefore still stopped after it.
void CStatefulTimeSource::Pause()
{
    if (m_state == TIME_SOURCE_ACTIVE)
        m_state = TIME_SOURCE_PAUSED;
    for (CConfigurableTimeSource* child : m_children)
        if (child)
            child->Pause();
}

void CStatefulTimeSource::Resume()
{
    if (m_state == TIME_SOURCE_PAUSED)
        m_state = TIME_SOURCE_ACTIVE;
    for (CConfigurableTimeSource* child : m_children)
        if (child)
            child->Resume();
}

// ---- user sources ----

CConfigurableTimeSource::CConfigurableTimeSource(CTimeSource* parent, int32_t id)
    : CStatefulTimeSource(TIME_SOURCE_USER, id), m_pParent(parent)
{
    m_state = TIME_SOURCE_INITIAL;
    // Gives the callback a defined empty value, which Fire checks for.
    MarkUnset(&m_callback);
}

CConfigurableTimeSource::~CConfigurableTimeSource()
{
    // ReleaseRetired has to come last: if the source is still flagged as in its callback, the two
    // calls before it only move things to the retired lists.
    ReleaseCallback();
    ReleaseArguments();
    ReleaseRetired();
    // Deletes the children. The base version is named explicitly because this class's own
    // RemoveChild ignores the source itself.
    CTimeSource::RemoveChild(this);
}

void CConfigurableTimeSource::RemoveChild(CTimeSource* child)
{
    if (child != this)
        CTimeSource::RemoveChild(child);
}

void CConfigurableTimeSource::AddTime(int64_t microseconds)
{
    m_pendingTime = microseconds;
    // Time is counted in microseconds for second-based sources and as one per call for frame-based
    // ones. Children get the time whatever this source's state is; their own state decides whether
    // they count it.
    if (m_state == TIME_SOURCE_ACTIVE)
        m_elapsed += m_units == TIME_SOURCE_SECONDS ? microseconds : 1;
    for (CConfigurableTimeSource* child : m_children)
        if (child)
            child->AddTime(microseconds);
    m_pendingTime = 0;
}

CConfigurableTimeSource* CConfigurableTimeSource::FindInCallback()
{
    // Checks itself before its children, so the outermost source in a callback is the one
    // returned.
    return m_inCallback ? this : CTimeSource::FindInCallback();
}

void CConfigurableTimeSource::MarkForDestroy(bool withChildren)
{
    m_destroyPending = true;
    CTimeSource::MarkForDestroy(withChildren);
}

void CConfigurableTimeSource::Start()
{
    // A source that has used up its repetitions begins a full new run. One with repetitions left
    // goes on with its count and elapsed time as they are.
    if (m_repetitionsRemaining == 0) {
        m_elapsed = 0;
        m_repetitionsRemaining = m_repetitions;
    }
    SetStateDeep(TIME_SOURCE_ACTIVE);
}

void CConfigurableTimeSource::Configure(double period, int32_t units, const RValue* callback, const RValue* arguments,
                                        int64_t repetitions, int32_t expiryType)
{
    // The checks that raise all stand before the first change to a member, so a refused call
    // leaves the source as it was.
    if (units != TIME_SOURCE_SECONDS && units != TIME_SOURCE_FRAMES)
        RuntimeError("Illegal time source unit type: %d", units);
    if (units == TIME_SOURCE_SECONDS && period < 1e-6) {
        g_pDebugConsole->Printf("Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n");
    } else if (units == TIME_SOURCE_FRAMES && period < 1.0) {
        g_pDebugConsole->Printf("Warning: Frame-based time source period was too low and will be clipped (min: 1).\n");
    } else if (units == TIME_SOURCE_FRAMES && std::trunc(period) != period && std::isfinite(period)) {
        g_pDebugConsole->Printf("Warning: Non-integral period for a frame-based time source will be converted to an integer.\n");
    }
    if (!IsCallable(callback))
        RuntimeError("Time source callback must be a method or function");
    if (arguments && (RValue_Kind(arguments) != VALUE_ARRAY || arguments->pArray == nullptr))
        RuntimeError("Time source callback arguments must be an array");
    // Valid counts are 1 and up, or -1 for endless. Zero is refused because it marks a finished
    // source.
    if (repetitions <= 0 && repetitions != -1)
        RuntimeError("Illegal time source repetition value: %d", int32_t(uint32_t(uint64_t(repetitions))));
    if (expiryType != 0 && expiryType != 1)
        RuntimeError("Illegal time source expiry type: %d", expiryType);

    // Seconds become microseconds and frames lose their fraction: 0.5 seconds gives 500000, 2.7
    // frames give 2. A NaN fails the comparisons of the warnings above and silently takes the
    // minimum.
    double amount = period;
    if (units == TIME_SOURCE_SECONDS)
        amount = (std::isnan(amount) || amount < 1e-6 ? 1e-6 : amount) * 1000000.0;
    else
        amount = std::isnan(amount) || amount < 1.0 ? 1.0 : amount;
    // Converting a double beyond the int64 range is undefined, so huge and infinite periods are
    // cut to a fixed value just below the limit.
    m_period = amount > 9.223372036854775e18 ? int64_t(0x7FFFFFFFFFFFFC00) : int64_t(amount);
    m_units = units;
    m_repetitions = repetitions;
    m_expiryType = expiryType;

    ReleaseCallback();
    // Only a method object needs protection from the collector; a function number is held as it
    // is.
    if (RValue_Kind(callback) == VALUE_OBJECT)
        m_pCallbackProxy = new TSCallback_GCProxy(callback);
    m_callback = *callback;

    ReleaseArguments();
    if (arguments) {
        RefDynamicArrayOfRValue* source = arguments->pArray;
        ArrayAddRef(source); // the clone takes one reference from its source
        // The source keeps its own clone, so elements the script later assigns in its array do not
        // reach the callback.
        m_pArguments = ArrayClone(source, g_CurrentOwnerToken);
        GCContainerAdd(m_pArguments);
        m_argumentCount = m_pArguments->m_length;
        // These pointers lead into the clone's elements, so they are good only while the clone is
        // alive and not resized.
        for (int32_t i = 0; i < m_argumentCount; ++i)
            m_argumentPointers.push_back(&m_pArguments->m_elements[i]);
    }

    // Reconfiguring also puts all descendants back to the initial state.
    SetStateDeep(TIME_SOURCE_INITIAL);
    m_repetitionsRemaining = m_repetitions;
    m_elapsed = 0;
    m_repetitionsCompleted = 0;
}

void CConfigurableTimeSource::Stop()
{
    // A source not yet started or already finished is left alone; a finished one keeps its elapsed
    // time at the full period. Otherwise the remaining repetitions are kept, so a later Start
    // continues the count.
    if (m_state != TIME_SOURCE_INITIAL && m_repetitionsRemaining != 0) {
        m_state = TIME_SOURCE_STOPPED;
        m_elapsed = 0;
    }
    for (CConfigurableTimeSource* child : m_children)
        if (child)
            child->Stop();
}

void CConfigurableTimeSource::Reset()
{
    SetStateDeep(TIME_SOURCE_INITIAL);
    m_elapsed = 0;
    m_repetitionsRemaining = m_repetitions;
    m_repetitionsCompleted = 0;
}

void CConfigurableTimeSource::Fire()
{
    if (RValue_Kind(&m_callback) == VALUE_UNSET)
        return;
    // The call runs on copies: a callback that reconfigures its own source replaces the held
    // callback and arguments, which stay alive (retired) until the call returns.
    RValue callback = m_callback;
    // Copies only the pointers, not the values. The array they lead into is kept by the retired
    // list if the callback replaces it.
    std::vector<RValue*> pointers = m_argumentPointers;
    RValue result;
    RValue_SetUndefined(&result);
    m_inCallback = true;
    // An error unwinds out of the pass with the flag left set, so later destruction is deferred.
    CallMethodValue(g_pGlobalObject, g_pGlobalObject, &result, int32_t(pointers.size()), &callback,
                    pointers.empty() ? nullptr : pointers.data());
    m_inCallback = false;
    RValue_Free(&result);
    // Safe to drop only now that the call has returned and no longer uses the old callback or
    // arguments.
    ReleaseRetired();
}

void CConfigurableTimeSource::ReleaseCallback()
{
    if (m_pCallbackProxy) {
        // During the callback the running method is the one held here, so its proxy moves to the
        // retired list and stays in the container.
        if (m_inCallback)
            m_retiredProxies.push_back(m_pCallbackProxy);
        else
            GCContainerRemove(m_pCallbackProxy);
        m_pCallbackProxy = nullptr;
    }
    MarkUnset(&m_callback);
}

void CConfigurableTimeSource::ReleaseArguments()
{
    if (m_inCallback) {
        m_retiredPointers.push_back(std::move(m_argumentPointers));
        if (m_pArguments)
            m_retiredArguments.push_back(m_pArguments);
    } else if (m_pArguments) {
        GCContainerRemove(m_pArguments);
    }
    // Needed in both cases: a vector that was moved from has no guaranteed content until it is
    // cleared.
    m_argumentPointers.clear();
    m_pArguments = nullptr;
    m_argumentCount = 0;
}

void CConfigurableTimeSource::ReleaseRetired()
{
    // Taking an entry out of the container only ends this source's hold; nothing is deleted here.
    for (TSCallback_GCProxy* proxy : m_retiredProxies)
        GCContainerRemove(proxy);
    for (RefDynamicArrayOfRValue* array : m_retiredArguments)
        GCContainerRemove(array);
    m_retiredProxies.clear();
    m_retiredArguments.clear();
    m_retiredPointers.clear();
}

// ---- the table of both trees ----

CTimeSource& TimeSource_RealTimeRoot()
{
    return s_realTimeRoot;
}

CStatefulTimeSource& TimeSource_GameTimeRoot()
{
    return s_gameTimeRoot;
}

CTimeSource* FindTimeSource(int32_t id)
{
    // The roots are compared by id as well, so 0 and 1 can be given as parents.
    for (CTimeSource* root : kRoots) {
        if (root->m_id == id)
            return root;
        if (CTimeSource* found = FindIn(root, id))
            return found;
    }
    return nullptr;
}

int32_t CountTimeSources()
{
    return CountIn(&s_realTimeRoot) + CountIn(&s_gameTimeRoot);
}

int32_t CreateTimeSource(int32_t parentId, double period, int32_t units, const RValue* callback, const RValue* arguments,
                         int64_t repetitions, int32_t expiryType)
{
    CTimeSource* parent = FindTimeSource(parentId);
    if (!parent) {
        ReportMissing(parentId);
        return -1;
    }
    CConfigurableTimeSource* source = parent->CreateChild(period, units, callback, arguments, repetitions, expiryType);
    if (!source) {
        g_pDebugConsole->Printf("Error: Failed to create the time source\n");
        return -1;
    }
    return source->m_id;
}

void DestroyTimeSource(int32_t id)
{
    CTimeSource* source = FindTimeSource(id);
    if (!source) {
        ReportMissing(id);
        return;
    }
    if (source->m_kind != TIME_SOURCE_USER) {
        g_pDebugConsole->Printf("Error: Cannot destroy a built-in time source\n");
        return;
    }
    // Children marked for destruction stay in the list until a pass removes them, so they still
    // block this.
    if (!source->m_children.empty()) {
        g_pDebugConsole->Printf("Error: Cannot destroy the time source (index %d) until its children have been destroyed\n", id);
        return;
    }
    auto* user = static_cast<CConfigurableTimeSource*>(source);
    // Fire is still running on this object and writes to it after the call, so deletion is left to
    // ProcessTimeSources.
    if (user->m_inCallback) {
        user->MarkForDestroy(false);
        return;
    }
    // Removing a child also deletes it, so user is dead after this line.
    user->GetParent()->RemoveChild(user);
}

void DestroyTimeSourceTree(int32_t id)
{
    CTimeSource* source = FindTimeSource(id);
    if (!source) {
        ReportMissing(id);
        return;
    }
    // One source in its callback anywhere in the tree defers the destruction of the whole tree.
    // The marked sources are out of reach by id at once and are deleted by the pass.
    if (source->FindInCallback()) {
        source->MarkForDestroy(true);
        return;
    }
    source->GetParent()->RemoveChild(source);
}
