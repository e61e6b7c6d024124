// The bean enumerator over the real component categories manager, with
// classes registered by the test in its own prefix. Where the test must see
// what the enumerator does to its inner enumeration, it puts a counting
// wrapper of its own around the manager's enumeration.
#include <gtest/gtest.h>

#include <objbase.h>
#include <ole2.h>
#include <comcat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "BeanDetection.h"
#include "BeanEnumerator.h"
#include "BeanFixture.h"
#include "support/ClassesRoot.h"
#include "ComError.h"
#include "ComPtr.h"

// The allocation that makes a BeanEnumerator fails while this is set, so
// that the test sees what an exhausted heap does. Replaces the library's.
static bool failNextNothrowNew = false;

// Takes the place of the library's non-throwing new for the whole program, so outside the one
// armed failure it has to behave normally. A request for 0 bytes becomes 1, because malloc(0) may
// return null and would look like a full heap.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (failNextNothrowNew) {
        // Disarmed before returning, so exactly one allocation fails for each time the flag is
        // set, and a test can tell from the flag whether the failure was used up.
        failNextNothrowNew = false;
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

namespace {

using beanfixture::BeanNumber;
using beanfixture::BeanOptions;
using beanfixture::GuidText;
using beanfixture::ParseGuid;
using skolvane::_com_error;
using skolvane::BeanEnumerator;
using skolvane::ComPtr;
using skolvane::CreateBeanEnumerator;
using skolvane::IEnumBeanClsid;
using skolvane::IID_IEnumBeanClsid;

const char kControl[] = "{40FC6ED4-2438-11CF-A3DB-080036F12502}";
// Fill patterns for output parameters. A slot or count that still holds its pattern after a call
// was not written; 77 is neither 0 nor 1, the counts a one-element Next could plausibly store.
const GUID kUnwritten = {0xDEADBEEF, 0xDEAD, 0xBEEF, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr ULONG kUnwrittenCount = 77;

using testsupport::PutKey;

// A bean without type library, which enumeration does not look at.
BeanOptions Bean(int n) {
    BeanOptions bean = BeanNumber(n);
    bean.libId.clear();
    return bean;
}

void Register(const BeanOptions& bean) { ASSERT_EQ(beanfixture::RegisterBean(bean), "") << bean.clsid; }

// The manager's own enumeration of category Control, straight from the platform.
HRESULT ControlClasses(IEnumCLSID** classes) {
    // On success the caller owns the enumeration in *classes and must release it. The category
    // information object is needed for the query only and is released whether or not the query
    // succeeded.
    ICatInformation* info = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_ICatInformation, reinterpret_cast<void**>(&info));
    if (FAILED(hr)) {
        return hr;
    }
    CATID control = CATID_Control;
    // Asks for one implemented category and passes a count of 0 for the required ones.
    hr = info->EnumClassesOfCategories(1, &control, 0, &control, classes);
    info->Release();
    return hr;
}

// What happened to a CountingEnum, readable after it is gone.
struct InnerTrace {
    // The reference count lives here and not in the CountingEnum, so a test can still read the
    // final 0 after the object has deleted itself.
    LONG references = 0;
    int resets = 0;
    int nexts = 0;
    bool freed = false;
    // Stack addresses seen in Next: the first call's and the deepest.
    std::uintptr_t firstStack = 0;
    // The stack grows towards lower addresses on the usual platforms, so the deepest call is the
    // one with the smallest address.
    std::uintptr_t deepestStack = 0;
};

// An IEnumCLSID over another one (or over nothing), counting what is asked
// of it. With a scripted result, Next returns that instead of asking.
class CountingEnum final : public IEnumCLSID {
public:
    // Takes its own reference to inner, so the caller still has to release the one it holds. The
    // new object starts with one reference, which belongs to whoever created it. The trace is
    // borrowed and must outlive the object; since the count in it is overwritten here, one trace
    // serves one object.
    CountingEnum(IEnumCLSID* inner, InnerTrace* trace, HRESULT scriptedNext = S_OK)
        : inner_(inner), trace_(trace), scriptedNext_(scriptedNext) {
        if (inner_ != nullptr) {
            inner_->AddRef();
        }
        trace_->references = 1;
    }
    CountingEnum(const CountingEnum&) = delete;
    CountingEnum& operator=(const CountingEnum&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IEnumCLSID)) {
            *object = static_cast<IEnumCLSID*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++trace_->references); }
    // The count is copied to a local first, because after delete this no member may be touched,
    // not even to find the trace. The wrapped enumeration is released just before, which gives
    // back the reference taken in the constructor.
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG count = --trace_->references;
        if (count == 0) {
            trace_->freed = true;
            if (inner_ != nullptr) {
                inner_->Release();
            }
            delete this;
        }
        return static_cast<ULONG>(count);
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, GUID* elements, ULONG* fetched) override {
        ++trace_->nexts;
        // volatile makes the compiler keep a real stack variable, whose address stands for the
        // depth of this call.
        volatile char probe = 0;
        const auto here = reinterpret_cast<std::uintptr_t>(&probe);
        // Zero means that no call has been recorded yet. The first call sets both marks; later
        // ones move only the deepest mark, and only downwards.
        if (trace_->firstStack == 0) {
            trace_->firstStack = trace_->deepestStack = here;
        } else if (here < trace_->deepestStack) {
            trace_->deepestStack = here;
        }
        // A scripted result wins, and a missing inner enumeration counts as one that has ended. In
        // both cases elements and fetched stay untouched, so the tests can check that the caller's
        // fill patterns survive.
        if (scriptedNext_ != S_OK || inner_ == nullptr) {
            return scriptedNext_ != S_OK ? scriptedNext_ : S_FALSE;
        }
        return inner_->Next(count, elements, fetched);
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override { return inner_ ? inner_->Skip(count) : S_FALSE; }
    // Counted even without an inner enumeration, and successful then, so that a BeanEnumerator can
    // be built over a purely scripted object.
    HRESULT STDMETHODCALLTYPE Reset() override {
        ++trace_->resets;
        return inner_ ? inner_->Reset() : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumGUID** clone) override {
        *clone = nullptr;
        return E_NOTIMPL;
    }

private:
    // Private, so the object can be neither put on the stack nor deleted from outside. Release is
    // the only way it ends.
    ~CountingEnum() = default;

    IEnumCLSID* inner_;
    InnerTrace* trace_;
    HRESULT scriptedNext_;
};

// Every CLSID the enumerator yields, one Next at a time, asking for five
// each time: each call must yield one element at most and write only the
// first slot. Stops at the first result other than S_OK, which goes to *end.
std::vector<std::string> Walk(IEnumBeanClsid* enumerator, HRESULT* end) {
    std::vector<std::string> clsids;
    // The limit turns an enumeration that never ends into a test failure instead of a hang; *end
    // is then E_FAIL, which differs from a regular end.
    for (int call = 0; call < 1000; ++call) {
        CLSID elements[5] = {kUnwritten, kUnwritten, kUnwritten, kUnwritten, kUnwritten};
        ULONG fetched = kUnwrittenCount;
        const HRESULT hr = enumerator->Next(5, elements, &fetched);
        if (hr != S_OK) {
            EXPECT_EQ(fetched, kUnwrittenCount) << "call " << call << ": count written at the end";
            *end = hr;
            return clsids;
        }
        EXPECT_EQ(fetched, 1u) << "call " << call;
        // Slot 0 holds the result, so only slots 1 to 4 must still carry the fill pattern.
        for (int slot = 1; slot < 5; ++slot) {
            EXPECT_TRUE(IsEqualGUID(elements[slot], kUnwritten)) << "call " << call << ": slot " << slot << " written";
        }
        clsids.push_back(GuidText(elements[0]));
    }
    ADD_FAILURE() << "no end after 1000 calls";
    *end = E_FAIL;
    return clsids;
}

// Turns a list into one text so that a failed comparison prints both lists in full. Each entry is
// followed by a space, the last one too, which does no harm as long as both sides come from here;
// an empty list gives an empty text.
std::string Join(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        joined += text + " ";
    }
    return joined;
}

class BeanEnumeratorTest : public ::testing::Test {
protected:
    // Objects held by ComPtr locals in a test body are released when the body ends, which is
    // before TearDown closes OLE.
    void SetUp() override { ASSERT_EQ(OleInitialize(nullptr), S_OK); }
    void TearDown() override { OleUninitialize(); }
};

// Plain classes 1, 3 and 5 sit in front of beans 2, 4 and 7, and the overlong 8 comes last. So the
// enumerator has to skip at the start, between beans and before the end, where it must report
// S_FALSE rather than class 8.
TEST_F(BeanEnumeratorTest, YieldsOnlyTheBeansInClsidOrder) {
    // CLSIDs ascend with the number; registered out of order.
    BeanOptions notControl = Bean(6);
    notControl.controlCategory = false;
    BeanOptions overLong = Bean(8);
    overLong.javaClass = std::string(256, 'j');
    Register(Bean(7));
    ASSERT_EQ(beanfixture::RegisterPlainClass(Bean(1).clsid, "Sample.Plain1"), "");
    Register(Bean(4));
    Register(overLong);
    Register(Bean(2));
    ASSERT_EQ(beanfixture::RegisterPlainClass(Bean(3).clsid, "Sample.Plain3"), "");
    Register(notControl);
    ASSERT_EQ(beanfixture::RegisterPlainClass(Bean(5).clsid, "Sample.Plain5"), "");
    const std::vector<std::string> beans = {Bean(2).clsid, Bean(4).clsid, Bean(7).clsid};

    ComPtr<IEnumBeanClsid> enumerator;
    ASSERT_EQ(CreateBeanEnumerator(&enumerator), S_OK);
    ASSERT_TRUE(enumerator);

    HRESULT end = S_OK;
    EXPECT_EQ(Join(Walk(enumerator.Get(), &end)), Join(beans)) << "first walk";
    EXPECT_EQ(end, S_FALSE) << "first walk";
    // The end stays the end until a Reset.
    EXPECT_EQ(Join(Walk(enumerator.Get(), &end)), "") << "after the end";
    EXPECT_EQ(end, S_FALSE) << "after the end";

    ASSERT_EQ(enumerator->Reset(), S_OK);
    std::vector<std::string> again;
    CLSID clsid;
    // Uses a null fetched pointer, which has to be accepted when one element is asked for. The
    // bound of 10 stops the loop if the end never comes.
    while (again.size() < 10 && enumerator->Next(1, &clsid, nullptr) == S_OK) {
        again.push_back(GuidText(clsid));
    }
    EXPECT_EQ(Join(again), Join(beans)) << "after Reset, without a fetched count";
}

TEST_F(BeanEnumeratorTest, WithoutBeansTheFirstNextWalksTheWholeCategory) {
    // This first pass counts the category and leaves raw at its end. The count below is reached
    // only because the BeanEnumerator constructor rewinds: without that, the first inner call
    // would already report the end.
    IEnumCLSID* raw = nullptr;
    ASSERT_EQ(ControlClasses(&raw), S_OK);
    int controls = 0;
    CLSID clsid;
    while (raw->Next(1, &clsid, nullptr) == S_OK) {
        ++controls;
    }
    ASSERT_GT(controls, 0) << "a fresh prefix has classes of category Control";
    InnerTrace trace;
    CountingEnum* inner = new CountingEnum(raw, &trace);
    raw->Release();

    BeanEnumerator* enumerator = new BeanEnumerator(inner);  // rewinds inner
    inner->Release();
    // A BeanEnumerator starts with no reference, so the test has to take one before its Release
    // can bring the count to 0 and free the object.
    enumerator->AddRef();
    ULONG fetched = kUnwrittenCount;
    EXPECT_EQ(enumerator->Next(1, &clsid, &fetched), S_FALSE);
    EXPECT_EQ(fetched, kUnwrittenCount) << "count written at the end";
    // One inner call for each control and one that finds the end: with 3 controls, 4 calls. This
    // also pins down that the enumerator fetches classes singly.
    EXPECT_EQ(trace.nexts, controls + 1) << "inner Next calls for " << controls << " controls and the end";
    EXPECT_EQ(enumerator->Release(), 0u);

    ComPtr<IEnumBeanClsid> created;
    ASSERT_EQ(CreateBeanEnumerator(&created), S_OK);
    fetched = kUnwrittenCount;
    EXPECT_EQ(created->Next(1, &clsid, &fetched), S_FALSE) << "from CreateBeanEnumerator";
    EXPECT_EQ(fetched, kUnwrittenCount) << "from CreateBeanEnumerator";
}

struct InterfaceCase {
    const char* name;
    IID iid;
    HRESULT expected;
};

TEST_F(BeanEnumeratorTest, ReferenceCountingFreesTheObjectAndItsInnerEnumeration) {
    IEnumCLSID* raw = nullptr;
    ASSERT_EQ(ControlClasses(&raw), S_OK);
    InnerTrace trace;
    CountingEnum* inner = new CountingEnum(raw, &trace);
    raw->Release();

    BeanEnumerator* enumerator = new BeanEnumerator(inner);
    // One reference is the test's from creation, the other was taken by the constructor.
    EXPECT_EQ(trace.references, 2) << "the enumerator's own reference to the inner enumeration";
    EXPECT_EQ(trace.resets, 1) << "the constructor rewinds the inner enumeration";
    // Gives up the test's own reference, so that from here on the inner object lives exactly as
    // long as the enumerator.
    inner->Release();
    EXPECT_EQ(enumerator->AddRef(), 1u) << "a new enumerator has no reference";

    const InterfaceCase cases[] = {
        {"IUnknown", IID_IUnknown, S_OK},
        {"IEnumBeanClsid", IID_IEnumBeanClsid, S_OK},
        {"IEnumCLSID", IID_IEnumCLSID, E_NOINTERFACE},
        {"IDispatch", IID_IDispatch, E_NOINTERFACE},
        {"ICatInformation", IID_ICatInformation, E_NOINTERFACE},
    };
    // The conversion to the interface pointer comes first, so the void pointers compared below
    // both come from the interface and not from the class.
    IEnumBeanClsid* const self = enumerator;
    for (const InterfaceCase& c : cases) {
        // Starts as a non-null junk address, so that the null expected after a refused interface
        // must have been written by QueryInterface.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(enumerator->QueryInterface(c.iid, &object), c.expected) << c.name;
        if (c.expected == S_OK) {
            EXPECT_EQ(object, static_cast<void*>(self)) << c.name;
            // AddRef serves as a probe, since its result shows the count: 1 held, 1 from
            // QueryInterface and 1 from the probe make 3. The two releases that follow bring it
            // back to 1 for the next case.
            EXPECT_EQ(enumerator->AddRef(), 3u) << c.name << ": QueryInterface adds one reference";
            enumerator->Release();
            EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 1u) << c.name;
        } else {
            EXPECT_EQ(object, nullptr) << c.name;
            // Only the held reference and the probe are left here, hence 2. A leak in the refusal
            // path would show as 3.
            EXPECT_EQ(enumerator->AddRef(), 2u) << c.name << ": a failed QueryInterface adds no reference";
            enumerator->Release();
        }
    }
    EXPECT_EQ(enumerator->QueryInterface(IID_IUnknown, nullptr), E_POINTER) << "null out pointer";

    EXPECT_EQ(enumerator->AddRef(), 2u);
    EXPECT_EQ(enumerator->Release(), 1u);
    EXPECT_FALSE(trace.freed);
    EXPECT_EQ(enumerator->Release(), 0u) << "Release from 1";
    EXPECT_TRUE(trace.freed) << "inner enumeration released with the enumerator";
    EXPECT_EQ(trace.references, 0);

    // What CreateBeanEnumerator hands out holds exactly one reference.
    ComPtr<IEnumBeanClsid> created;
    ASSERT_EQ(CreateBeanEnumerator(&created), S_OK);
    // The raw pointer stays valid after created.Reset() only because of the AddRef on the next
    // line. The count goes from 1 to 2, back to 1 with the Reset and to 0 with the last Release.
    IEnumBeanClsid* const held = created.Get();
    EXPECT_EQ(held->AddRef(), 2u) << "created enumerator";
    created.Reset();
    EXPECT_EQ(held->Release(), 0u) << "created enumerator";
}

TEST_F(BeanEnumeratorTest, NextPassesOtherInnerResultsThroughUnchanged) {
    // The value 2 is a success code that is neither S_OK nor S_FALSE. An enumerator that tested
    // with SUCCEEDED would take it for a delivered class and go on with an unwritten CLSID.
    const HRESULT results[] = {S_FALSE, static_cast<HRESULT>(2), E_UNEXPECTED, E_OUTOFMEMORY,
                               HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)};
    for (const HRESULT result : results) {
        InnerTrace trace;
        CountingEnum* inner = new CountingEnum(nullptr, &trace, result);
        BeanEnumerator* enumerator = new BeanEnumerator(inner);
        inner->Release();
        enumerator->AddRef();
        CLSID clsid = kUnwritten;
        ULONG fetched = kUnwrittenCount;

        EXPECT_EQ(enumerator->Next(1, &clsid, &fetched), result) << "inner result " << std::hex << result;

        EXPECT_EQ(fetched, kUnwrittenCount) << "inner result " << std::hex << result;
        // A single inner call shows that a result other than S_OK ends the search at once and is
        // not retried.
        EXPECT_EQ(trace.nexts, 1) << "inner result " << std::hex << result;
        EXPECT_EQ(enumerator->Release(), 0u) << "inner result " << std::hex << result;
        EXPECT_TRUE(trace.freed) << "inner result " << std::hex << result;
    }
}

TEST_F(BeanEnumeratorTest, SkipAndCloneAreNotImplementedAndMoveNothing) {
    Register(Bean(1));
    Register(Bean(2));
    ComPtr<IEnumBeanClsid> enumerator;
    ASSERT_EQ(CreateBeanEnumerator(&enumerator), S_OK);

    // Two beans are registered, so a Skip(1) that moved anything would make the first Next below
    // yield Bean(2), and larger counts would leave nothing to yield.
    for (const ULONG count : {0ul, 1ul, 2ul, 0xFFFFFFFFul}) {
        EXPECT_EQ(enumerator->Skip(count), E_NOTIMPL) << "Skip(" << count << ")";
    }
    IEnumBeanClsid* clone = reinterpret_cast<IEnumBeanClsid*>(1);
    EXPECT_EQ(enumerator->Clone(&clone), E_NOTIMPL);
    EXPECT_EQ(clone, reinterpret_cast<IEnumBeanClsid*>(1)) << "Clone wrote its out parameter";
    EXPECT_EQ(enumerator->Clone(nullptr), E_NOTIMPL) << "Clone(null)";

    CLSID clsid;
    ASSERT_EQ(enumerator->Next(1, &clsid, nullptr), S_OK);
    EXPECT_EQ(GuidText(clsid), Bean(1).clsid) << "first bean after Skip and Clone";
    ASSERT_EQ(enumerator->Next(1, &clsid, nullptr), S_OK);
    EXPECT_EQ(GuidText(clsid), Bean(2).clsid) << "second bean";
}

TEST_F(BeanEnumeratorTest, AnEmptyInnerEnumerationRaisesPointerError) {
    // Stays S_OK if nothing is thrown, which fails the comparison below. When a constructor
    // throws, the new expression frees the memory itself, so there is no object to clean up.
    HRESULT raised = S_OK;
    try {
        new BeanEnumerator(nullptr);
    } catch (const _com_error& error) {
        raised = error.Error();
    }
    EXPECT_EQ(raised, E_POINTER) << "constructor over a null enumeration";
}

// The smart interface pointer: one reference or none, given back on every path.
TEST_F(BeanEnumeratorTest, SmartPointerGivesBackWhatItHolds) {
    InnerTrace trace;
    // The test keeps this first reference through the whole block, so the object survives until
    // the last Release and the trace shows only what the smart pointers add and give back.
    CountingEnum* object = new CountingEnum(nullptr, &trace);
    {
        ComPtr<IEnumCLSID> held(object);
        EXPECT_EQ(trace.references, 2) << "built from a raw pointer";
        ComPtr<IEnumCLSID> copy(held);
        EXPECT_EQ(trace.references, 3) << "copied";
        // The old and the new object are the same, so one reference is taken and one given back;
        // the count must be 3 before and after.
        copy = held;
        EXPECT_EQ(trace.references, 3) << "assigned the same object";
        *copy.Receive() = nullptr;
        EXPECT_EQ(trace.references, 2) << "handed out to be filled";
        EXPECT_FALSE(copy);
        HRESULT raised = S_OK;
        try {
            // Exists only to be destroyed by the exception: it lifts the count to 3, and the call
            // through the empty copy must bring it back to 2 on the way to the handler.
            ComPtr<IEnumCLSID> unwound(object);
            EXPECT_EQ(trace.references, 3) << "inside the try";
            copy->Reset();
        } catch (const _com_error& error) {
            raised = error.Error();
        }
        EXPECT_EQ(raised, E_POINTER) << "call through an empty pointer";
        EXPECT_EQ(trace.references, 2) << "released while the exception unwound";
        EXPECT_EQ(trace.resets, 0) << "nothing called through the empty pointer";
    }
    // The block held two references through held alone and the test's own; copy was already empty,
    // so its end gives nothing back.
    EXPECT_EQ(trace.references, 1) << "destroyed";
    object->Release();
    EXPECT_TRUE(trace.freed);
}

TEST_F(BeanEnumeratorTest, AllocationFailureGivesOutOfMemoryAndAnEmptyPointer) {
    Register(Bean(1));
    ComPtr<IEnumBeanClsid> enumerator;
    // Set directly before the call under test, since the next non-throwing allocation anywhere in
    // the program takes the failure.
    failNextNothrowNew = true;
    EXPECT_EQ(CreateBeanEnumerator(&enumerator), E_OUTOFMEMORY);
    EXPECT_FALSE(failNextNothrowNew) << "the enumerator was not allocated with new (std::nothrow)";
    // The flag is global. Clearing it again keeps the failure from reaching later code when the
    // expectation above does not hold.
    failNextNothrowNew = false;
    EXPECT_FALSE(enumerator) << "pointer filled after a failure";

    // The same pointer is filled again, which shows that the failed attempt left it usable.
    ASSERT_EQ(CreateBeanEnumerator(&enumerator), S_OK) << "once memory is back";
    CLSID clsid;
    EXPECT_EQ(enumerator->Next(1, &clsid, nullptr), S_OK);
}

TEST_F(BeanEnumeratorTest, WithoutTheManagerThereIsNoEnumeratorAndNoBean) {
    Register(Bean(1));
    const CLSID bean = ParseGuid(Bean(1).clsid);
    // Without this check, the 0 at the end could have another cause than the missing manager.
    ASSERT_EQ(skolvane::IsJavaBean(&bean), 1) << "with the manager";
    // Takes away the manager's own class registration. RegDeleteTreeA is needed because the key
    // has subkeys, which RegDeleteKeyA would refuse to delete.
    ASSERT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID\\{0002E005-0000-0000-C000-000000000046}"), ERROR_SUCCESS);
    IUnknown* manager = nullptr;
    // The error code is taken from the platform instead of being written down here, and
    // CreateBeanEnumerator must return the same one.
    const HRESULT creation = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr,
                                              CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                                              IID_IUnknown, reinterpret_cast<void**>(&manager));
    ASSERT_TRUE(FAILED(creation)) << "the manager is still creatable";

    ComPtr<IEnumBeanClsid> enumerator;
    EXPECT_EQ(CreateBeanEnumerator(&enumerator), creation);
    EXPECT_FALSE(enumerator);
    EXPECT_EQ(skolvane::IsJavaBean(&bean), 0) << "without the manager";
}

// A long run of controls that are no beans is walked within one Next, in
// constant stack (one nested call per skipped class would overflow it).
// The prefix enumerates in ascending CLSID order, and all of these sort
// ahead of the bean.
TEST_F(BeanEnumeratorTest, TwentyThousandNonBeanControlsAheadOfOneBean) {
    constexpr int kNonBeans = 20000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kNonBeans; ++i) {
        char path[128];
        // Eight hexadecimal digits at the end make the CLSIDs ascend with i: 10 gives 0000000A and
        // 19999 gives 00004E1F. The text takes 107 bytes with its terminator, which fits into the
        // buffer.
        std::snprintf(path, sizeof path, "CLSID\\{6B0F3A10-5C2E-4D7B-8E11-0000%08X}\\Implemented Categories\\%s", i,
                      kControl);
        PutKey(path);
        // A fatal failure inside a helper leaves only that helper, so the loop has to look for it,
        // or it would go on through thousands of further keys.
        if (HasFatalFailure()) {
            return;
        }
    }
    const BeanOptions bean = Bean(1);
    Register(bean);
    const auto registered = std::chrono::steady_clock::now();

    IEnumCLSID* raw = nullptr;
    ASSERT_EQ(ControlClasses(&raw), S_OK);
    InnerTrace trace;
    CountingEnum* inner = new CountingEnum(raw, &trace);
    raw->Release();
    BeanEnumerator* enumerator = new BeanEnumerator(inner);
    inner->Release();
    enumerator->AddRef();
    CLSID clsid = kUnwritten;
    ULONG fetched = kUnwrittenCount;

    EXPECT_EQ(enumerator->Next(1, &clsid, &fetched), S_OK);

    const auto walked = std::chrono::steady_clock::now();
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(GuidText(clsid), bean.clsid);
    // At least 20001 calls are needed, one for each skipped class and one for the bean. No exact
    // number is expected, because the category may hold further controls.
    EXPECT_GT(trace.nexts, kNonBeans) << "inner Next calls";
    // The deepest address is never above the first, so the unsigned difference cannot wrap. 4096
    // bytes over 20000 calls is less than one byte per call, which no nesting per skipped class
    // could meet.
    EXPECT_LT(trace.firstStack - trace.deepestStack, 4096u)
        << "stack grew by " << trace.firstStack - trace.deepestStack << " bytes over " << trace.nexts
        << " inner calls";
    EXPECT_EQ(enumerator->Next(1, &clsid, nullptr), S_FALSE) << "after the bean";
    EXPECT_EQ(enumerator->Release(), 0u);

    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    // The times are only printed. No limit is checked, so a slow machine does not fail the test.
    std::printf("registering %d controls: %lld ms; Next past them: %lld ms\n", kNonBeans,
                static_cast<long long>(duration_cast<milliseconds>(registered - start).count()),
                static_cast<long long>(duration_cast<milliseconds>(walked - registered).count()));
}

}  // namespace
