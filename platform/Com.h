#pragma once
// A small component model: result codes, identifiers, reference-counted
// interfaces, class factories, dispatch and connection points.
//
// Interfaces are abstract structs whose operations are declared in slot order:
// slots 0-2 are IUnknown, 3-6 IDispatch, and a control's own operations start at
// slot 7. They have no virtual destructor; an object is freed by its last Release().

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/WinTypes.h"

using HRESULT = std::int32_t;
using DISPID = std::int32_t;
using LCID = std::uint32_t;

inline constexpr HRESULT MakeHResult(std::uint32_t v) { return static_cast<HRESULT>(v); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
inline constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
inline constexpr HRESULT E_ABORT = MakeHResult(0x80004004u);
inline constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);
inline constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005u);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);
inline constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x800401F8u);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9u);
inline constexpr HRESULT CO_E_OBJNOTCONNECTED = MakeHResult(0x800401FDu);
inline constexpr HRESULT RPC_E_DISCONNECTED = MakeHResult(0x80010108u);
inline constexpr HRESULT RPC_E_WRONG_THREAD = MakeHResult(0x8001010Eu);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111u);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHResult(0x80040200u);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHResult(0x80040202u);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHResult(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006u);
inline constexpr HRESULT DISP_E_OVERFLOW = MakeHResult(0x8002000Au);
inline constexpr HRESULT DISP_E_BADINDEX = MakeHResult(0x8002000Bu);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000Eu);
inline constexpr HRESULT SELFREG_E_CLASS = MakeHResult(0x80040201u);

inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }

struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::array<std::uint8_t, 8> Data4{};

    friend bool operator==(const GUID&, const GUID&) = default;

    // Parses "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" (braces optional).
    static std::optional<GUID> FromString(std::string_view text);
    // Builds a constant from a text known to be valid (throws std::invalid_argument otherwise).
    static GUID Parse(std::string_view text);
    QString ToString() const;  // "{XXXXXXXX-XXXX-...}"

    // A constant from "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" (braces optional),
    // read while compiling: a malformed text does not compile.
    static consteval GUID Literal(std::string_view text);
};
using IID = GUID;
using CLSID = GUID;

namespace platform::detail {

consteval std::uint32_t GuidHex(std::string_view t, std::size_t pos, std::size_t digits)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        char c = t.at(pos + i);
        std::uint32_t d = c >= '0' && c <= '9'   ? std::uint32_t(c - '0')
                          : c >= 'a' && c <= 'f' ? std::uint32_t(c - 'a' + 10)
                          : c >= 'A' && c <= 'F' ? std::uint32_t(c - 'A' + 10)
                                                 : throw "not a hexadecimal digit";
        v = v * 16 + d;
    }
    return v;
}

}  // namespace platform::detail

consteval GUID GUID::Literal(std::string_view t)
{
    if (t.size() == 38) {
        if (t.front() != '{' || t.back() != '}')
            throw "unbalanced braces";
        t = t.substr(1, 36);
    }
    if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-')
        throw "malformed identifier";
    using platform::detail::GuidHex;
    GUID g;
    g.Data1 = GuidHex(t, 0, 8);
    g.Data2 = static_cast<std::uint16_t>(GuidHex(t, 9, 4));
    g.Data3 = static_cast<std::uint16_t>(GuidHex(t, 14, 4));
    for (std::size_t i = 0; i < 8; ++i)
        g.Data4[i] = static_cast<std::uint8_t>(GuidHex(t, i < 2 ? 19 + i * 2 : 24 + (i - 2) * 2, 2));
    return g;
}

namespace platform {
class Variant;
}
using VARIANT = platform::Variant;

inline const IID IID_NULL{};
extern const IID IID_IUnknown;
extern const IID IID_IDispatch;
extern const IID IID_IClassFactory;
extern const IID IID_IConnectionPoint;
extern const IID IID_IConnectionPointContainer;
extern const IID IID_IControlWidget;

struct IUnknown {
    virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;  // slot 0
    virtual ULONG AddRef() = 0;                                       // slot 1
    virtual ULONG Release() = 0;                                      // slot 2
};

// Arguments of a dispatch call, in call order (first argument first).
struct DISPPARAMS {
    VARIANT* rgvarg = nullptr;
    UINT cArgs = 0;
};

inline constexpr WORD DISPATCH_METHOD = 1;
inline constexpr WORD DISPATCH_PROPERTYGET = 2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 4;

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;                                   // slot 3
    virtual HRESULT GetTypeInfo(UINT index, LCID lcid, void** info) = 0;                 // slot 4
    virtual HRESULT GetIDsOfNames(const IID& iid, const char16_t** names, UINT count,  // slot 5
                                  LCID lcid, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID id, const IID& iid, LCID lcid, WORD flags,            // slot 6
                           DISPPARAMS* params, VARIANT* result, void* excepInfo, UINT* argErr) = 0;
};

// The dispatch part of an object that is reached through its slots only: no
// type information, no names, no late-bound calls. I is the object's
// dispatch interface (or IDispatch).
template <class I>
struct SlotsOnlyDispatch : I {
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, void** info) override
    {
        if (info)
            *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(const IID&, const char16_t**, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, const IID&, LCID, WORD, DISPPARAMS*, VARIANT*, void*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) = 0;  // slot 3
    virtual HRESULT LockServer(BOOL lock) = 0;                                         // slot 4
};

struct IConnectionPointContainer;

// A source of events. Sinks are dispatch interfaces; events are Invoke calls.
struct IConnectionPoint : IUnknown {
    virtual HRESULT GetConnectionInterface(IID* iid) = 0;                          // slot 3
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) = 0;  // slot 4
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;                     // slot 5
    virtual HRESULT Unadvise(DWORD cookie) = 0;                                    // slot 6
};

struct IConnectionPointContainer : IUnknown {
    virtual HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out) = 0;  // slot 3
};

class QWidget;

// What a hosted control offers its container: its window as a widget. The
// widget belongs to the control; the container only reparents and shows it.
struct IControlWidget : IUnknown {
    virtual QWidget* GetWidget(QWidget* parent) = 0;  // slot 3
};

namespace platform {

// Owns one reference to an interface.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes over a reference the caller already owns.
    static ComPtr Attach(T* p)
    {
        ComPtr c;
        c.p_ = p;
        return c;
    }
    // Adds a reference of its own.
    explicit ComPtr(T* p) : p_(p)
    {
        if (p_)
            p_->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ComPtr& operator=(ComPtr o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComPtr() { Reset(); }

    void Reset()
    {
        if (p_) {
            T* p = p_;
            p_ = nullptr;
            p->Release();
        }
    }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out-parameters: releases what is held and exposes the slot.
    T** Put()
    {
        Reset();
        return &p_;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
    T* Detach()
    {
        T* p = p_;
        p_ = nullptr;
        return p;
    }

    template <class U>
    HRESULT As(const IID& iid, ComPtr<U>& out) const
    {
        if (!p_)
            return E_POINTER;
        return p_->QueryInterface(iid, out.PutVoid());
    }

private:
    T* p_ = nullptr;
};

// Reference counting for an object implementing one or more interfaces.
// Derived classes implement QueryInterface.
template <class... Interfaces>
class ComObject : public Interfaces... {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        ULONG r = --refs_;
        if (r == 0)
            delete this;
        return r;
    }
    ULONG RefCount() const { return refs_; }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;

private:
    std::atomic<ULONG> refs_{1};
};

// Maps a library name of the form "Name.dll" (any case of the extension) to the
// file name of the shared library here, "libName.so". Other names are kept.
QString SharedLibraryFileName(const QString& dllName);

// Loads the library "dllName" from folder (an empty folder: the name as given,
// found by the loader's own search), asks its exported DllGetClassObject for the
// class factory of clsid and creates one instance for IID_IUnknown.
//   out null or dllName empty -> E_POINTER; *out already set -> E_INVALIDARG;
//   library does not load -> CO_E_DLLNOTFOUND;
//   no export, no factory or no instance -> CO_E_ERRORINDLL.
// The library stays loaded until the process ends.
HRESULT CreateObjectFromLibrary(const CLSID& clsid, const QString& folder, const QString& dllName, IUnknown** out);

}  // namespace platform

// The entry points a control library exports (C linkage).
extern "C" {
using DllGetClassObjectFn = HRESULT (*)(const CLSID& clsid, const IID& iid, void** out);
using DllCanUnloadNowFn = HRESULT (*)();
}
