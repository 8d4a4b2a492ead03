// Windows Firewall automation: the older per-profile interface (INetFwMgr) and the advanced-security
// policy (INetFwPolicy2), methods in their interface order.
#pragma once
#include "icftypes.h"
#include "oaidl.h"

// Gives C++ code two routes into the Windows Firewall through COM. The older one creates a manager
// and walks from its local policy to a profile and on to that profile's list of authorized
// applications. The newer one creates a policy object, takes its rule collection and adds or
// removes rules there. New entries are separate objects that are created, filled through their put
// methods and then passed to Add. Calls go through the virtual table by position, so inserting,
// dropping or reordering a method makes later calls land on the wrong function.
WINSIM_BEGIN_DECLS
extern const IID IID_INetFwMgr;
extern const IID IID_INetFwPolicy;
extern const IID IID_INetFwProfile;
extern const IID IID_INetFwAuthorizedApplications;
extern const IID IID_INetFwAuthorizedApplication;
extern const IID IID_INetFwPolicy2;
extern const IID IID_INetFwRules;
extern const IID IID_INetFwRule;
// Class ids go to CoCreateInstance as the object to create, interface ids as the view wanted of
// it. Only these four objects are created directly; profiles and collections are obtained from
// their parents.
extern const CLSID CLSID_NetFwMgr;
extern const CLSID CLSID_NetFwAuthorizedApplication;
extern const CLSID CLSID_NetFwPolicy2;
extern const CLSID CLSID_NetFwRule;
WINSIM_END_DECLS

// Reached only through methods the library does not call.
struct INetFwRemoteAdminSettings;
struct INetFwIcmpSettings;
struct INetFwOpenPorts;
struct INetFwServices;
struct INetFwServiceRestriction;

// One program's exception in the older model. As with the other interfaces here, IUnknown takes
// table slots 0 to 2 and IDispatch 3 to 6, so the first method declared below is slot 7.
struct INetFwAuthorizedApplication : public IDispatch
{
    // On success a BSTR getter hands over a string the caller must release with SysFreeString;
    // this holds for the other BSTR getters too.
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Name(BSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ProcessImageFileName(BSTR* imageFileName) = 0;
    // The program path identifies the entry: the collection's Remove and Item look it up by this
    // value, not by the display name.
    virtual HRESULT STDMETHODCALLTYPE put_ProcessImageFileName(BSTR imageFileName) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IpVersion(NET_FW_IP_VERSION* ipVersion) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IpVersion(NET_FW_IP_VERSION ipVersion) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Scope(NET_FW_SCOPE* scope) = 0;
    // Scope and RemoteAddresses describe the same restriction: the scope picks a general range,
    // while the address list spells out a custom one.
    virtual HRESULT STDMETHODCALLTYPE put_Scope(NET_FW_SCOPE scope) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RemoteAddresses(BSTR* remoteAddrs) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_RemoteAddresses(BSTR remoteAddrs) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* enabled) = 0;
    // VARIANT_BOOL is a 16-bit value whose true is -1 (VARIANT_TRUE). Pass that constant rather
    // than TRUE, which is 1.
    virtual HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL enabled) = 0;
};

// The exceptions of one profile, keyed by program path. Changes made here do not reach the lists
// of other profiles.
struct INetFwAuthorizedApplications : public IDispatch
{
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* count) = 0;
    // The collection takes its own reference if it needs one; the caller still releases the object
    // it created.
    virtual HRESULT STDMETHODCALLTYPE Add(INetFwAuthorizedApplication* app) = 0;
    virtual HRESULT STDMETHODCALLTYPE Remove(BSTR imageFileName) = 0;
    // On success the entry comes back with a reference that the caller must release.
    virtual HRESULT STDMETHODCALLTYPE Item(BSTR imageFileName, INetFwAuthorizedApplication** app) = 0;
    // The result is typed as IUnknown; query it for IEnumVARIANT to step through the entries.
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** newEnum) = 0;
};

// Settings of a single firewall profile. The methods the library has no use for stay declared
// because they hold table positions: get_AuthorizedApplications is slot 20 only while the thirteen
// methods before it remain.
struct INetFwProfile : public IDispatch
{
    virtual HRESULT STDMETHODCALLTYPE get_Type(NET_FW_PROFILE_TYPE* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FirewallEnabled(VARIANT_BOOL* enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_FirewallEnabled(VARIANT_BOOL enabled) = 0;
    // The sense is negative: true means that exceptions are ignored, so listed programs are
    // blocked as well.
    virtual HRESULT STDMETHODCALLTYPE get_ExceptionsNotAllowed(VARIANT_BOOL* notAllowed) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ExceptionsNotAllowed(VARIANT_BOOL notAllowed) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NotificationsDisabled(VARIANT_BOOL* disabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_NotificationsDisabled(VARIANT_BOOL disabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_UnicastResponsesToMulticastBroadcastDisabled(VARIANT_BOOL* disabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    put_UnicastResponsesToMulticastBroadcastDisabled(VARIANT_BOOL disabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_RemoteAdminSettings(INetFwRemoteAdminSettings** remoteAdminSettings) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IcmpSettings(INetFwIcmpSettings** icmpSettings) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_GloballyOpenPorts(INetFwOpenPorts** openPorts) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Services(INetFwServices** services) = 0;
    // Last step of the older route: the returned collection is where a program is added or
    // removed. It carries its own reference, separate from the profile's.
    virtual HRESULT STDMETHODCALLTYPE get_AuthorizedApplications(INetFwAuthorizedApplications** apps) = 0;
};

// Leads from the manager to a profile, either the one in force now or one chosen by type.
struct INetFwPolicy : public IDispatch
{
    // Which profile this returns depends on the network at the time of the call, so an entry added
    // on one network may not be found through this method on another.
    virtual HRESULT STDMETHODCALLTYPE get_CurrentProfile(INetFwProfile** profile) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProfileByType(NET_FW_PROFILE_TYPE profileType,
                                                       INetFwProfile** profile) = 0;
};

// Root of the older route, created from CLSID_NetFwMgr; get_LocalPolicy is the step towards the
// profiles.
struct INetFwMgr : public IDispatch
{
    virtual HRESULT STDMETHODCALLTYPE get_LocalPolicy(INetFwPolicy** localPolicy) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentProfileType(NET_FW_PROFILE_TYPE* profileType) = 0;
    // Resets the firewall configuration as a whole, not just entries made by the caller.
    virtual HRESULT STDMETHODCALLTYPE RestoreDefaults(void) = 0;
    // The two answers come back as VARIANTs holding booleans, so initialize both before the call
    // and read boolVal afterwards.
    virtual HRESULT STDMETHODCALLTYPE IsPortAllowed(BSTR imageFileName, NET_FW_IP_VERSION ipVersion,
                                                    LONG portNumber, BSTR localAddress,
                                                    NET_FW_IP_PROTOCOL ipProtocol, VARIANT* allowed,
                                                    VARIANT* restricted) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsIcmpTypeAllowed(NET_FW_IP_VERSION ipVersion, BSTR localAddress,
                                                        BYTE type, VARIANT* allowed, VARIANT* restricted) = 0;
};

// One rule of the advanced-security model. It is created from CLSID_NetFwRule, filled in and then
// handed to INetFwRules::Add. Its 36 methods occupy slots 7 to 42.
struct INetFwRule : public IDispatch
{
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) = 0;
    // INetFwRules finds and removes rules by this text, so removal must use the same name as
    // creation.
    virtual HRESULT STDMETHODCALLTYPE put_Name(BSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Description(BSTR* desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Description(BSTR desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ApplicationName(BSTR* imageFileName) = 0;
    // Limits the rule to one program, given by its full path; a rule without it is not tied to a
    // program.
    virtual HRESULT STDMETHODCALLTYPE put_ApplicationName(BSTR imageFileName) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ServiceName(BSTR* serviceName) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ServiceName(BSTR serviceName) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Protocol(LONG* protocol) = 0;
    // A plain LONG because it takes any IP protocol number, such as 6 for TCP or 17 for UDP. Set
    // it before the ports: put_LocalPorts and put_RemotePorts fail while the protocol is one
    // without ports.
    virtual HRESULT STDMETHODCALLTYPE put_Protocol(LONG protocol) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LocalPorts(BSTR* portNumbers) = 0;
    // Ports are text, not numbers, so one rule can hold a list or a range, for example "80,443" or
    // "5000-5010".
    virtual HRESULT STDMETHODCALLTYPE put_LocalPorts(BSTR portNumbers) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RemotePorts(BSTR* portNumbers) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_RemotePorts(BSTR portNumbers) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LocalAddresses(BSTR* localAddrs) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_LocalAddresses(BSTR localAddrs) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RemoteAddresses(BSTR* remoteAddrs) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_RemoteAddresses(BSTR remoteAddrs) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IcmpTypesAndCodes(BSTR* icmpTypesAndCodes) = 0;
    // Applies only to the ICMP protocols, so here too the protocol has to be set first.
    virtual HRESULT STDMETHODCALLTYPE put_IcmpTypesAndCodes(BSTR icmpTypesAndCodes) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Direction(NET_FW_RULE_DIRECTION* dir) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Direction(NET_FW_RULE_DIRECTION dir) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Interfaces(VARIANT* interfaces) = 0;
    // The VARIANT is passed by value, but the array or strings inside it remain the caller's to
    // clear.
    virtual HRESULT STDMETHODCALLTYPE put_Interfaces(VARIANT interfaces) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_InterfaceTypes(BSTR* interfaceTypes) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_InterfaceTypes(BSTR interfaceTypes) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Grouping(BSTR* context) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Grouping(BSTR context) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Profiles(LONG* profileTypesBitmask) = 0;
    // A bit mask, so one rule can cover several profiles: domain is 1, private 2 and public 4,
    // which makes domain plus private 1 | 2 = 3.
    virtual HRESULT STDMETHODCALLTYPE put_Profiles(LONG profileTypesBitmask) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_EdgeTraversal(VARIANT_BOOL* enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_EdgeTraversal(VARIANT_BOOL enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Action(NET_FW_ACTION* action) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Action(NET_FW_ACTION action) = 0;
};

// The rules of the local policy across all profiles; a rule's own profile mask decides where it
// applies.
struct INetFwRules : public IDispatch
{
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* count) = 0;
    // Names need not be unique, so adding a second rule under a used name can leave both in place.
    // Remove the old rule first when replacing it.
    virtual HRESULT STDMETHODCALLTYPE Add(INetFwRule* rule) = 0;
    virtual HRESULT STDMETHODCALLTYPE Remove(BSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE Item(BSTR name, INetFwRule** rule) = 0;
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** newEnum) = 0;
};

// Root of the newer route, created from CLSID_NetFwPolicy2. Per-profile settings take the profile
// as an argument here, where the older route has a separate object for each profile.
struct INetFwPolicy2 : public IDispatch
{
    // Returns a mask because several profiles can be active at once, one for each kind of
    // connected network.
    virtual HRESULT STDMETHODCALLTYPE get_CurrentProfileTypes(LONG* profileTypesBitmask) = 0;
    // Takes a single profile, not a mask: test each bit of get_CurrentProfileTypes and call once
    // for each bit that is set.
    virtual HRESULT STDMETHODCALLTYPE get_FirewallEnabled(NET_FW_PROFILE_TYPE2 profileType,
                                                          VARIANT_BOOL* enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_FirewallEnabled(NET_FW_PROFILE_TYPE2 profileType,
                                                          VARIANT_BOOL enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ExcludedInterfaces(NET_FW_PROFILE_TYPE2 profileType,
                                                             VARIANT* interfaces) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ExcludedInterfaces(NET_FW_PROFILE_TYPE2 profileType,
                                                             VARIANT interfaces) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BlockAllInboundTraffic(NET_FW_PROFILE_TYPE2 profileType,
                                                                 VARIANT_BOOL* block) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_BlockAllInboundTraffic(NET_FW_PROFILE_TYPE2 profileType,
                                                                 VARIANT_BOOL block) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NotificationsDisabled(NET_FW_PROFILE_TYPE2 profileType,
                                                                VARIANT_BOOL* disabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_NotificationsDisabled(NET_FW_PROFILE_TYPE2 profileType,
                                                                VARIANT_BOOL disabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_UnicastResponsesToMulticastBroadcastDisabled(
        NET_FW_PROFILE_TYPE2 profileType, VARIANT_BOOL* disabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_UnicastResponsesToMulticastBroadcastDisabled(
        NET_FW_PROFILE_TYPE2 profileType, VARIANT_BOOL disabled) = 0;
    // Slot 18: seven inherited methods and eleven declared above come first. The returned
    // collection must be released separately from the policy.
    virtual HRESULT STDMETHODCALLTYPE get_Rules(INetFwRules** rules) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_ServiceRestriction(INetFwServiceRestriction** serviceRestriction) = 0;
    // Switches every rule whose Grouping matches group, in the profiles of the mask, without
    // touching them one by one.
    virtual HRESULT STDMETHODCALLTYPE EnableRuleGroup(LONG profileTypesBitmask, BSTR group,
                                                      VARIANT_BOOL enable) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsRuleGroupEnabled(LONG profileTypesBitmask, BSTR group,
                                                         VARIANT_BOOL* enabled) = 0;
    // Discards rules added by any program, not only those of this library.
    virtual HRESULT STDMETHODCALLTYPE RestoreLocalFirewallDefaults(void) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DefaultInboundAction(NET_FW_PROFILE_TYPE2 profileType,
                                                               NET_FW_ACTION* action) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_DefaultInboundAction(NET_FW_PROFILE_TYPE2 profileType,
                                                               NET_FW_ACTION action) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DefaultOutboundAction(NET_FW_PROFILE_TYPE2 profileType,
                                                                NET_FW_ACTION* action) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_DefaultOutboundAction(NET_FW_PROFILE_TYPE2 profileType,
                                                                NET_FW_ACTION action) = 0;
    // Unlike IsRuleGroupEnabled it takes no mask and answers for the profiles active now.
    virtual HRESULT STDMETHODCALLTYPE get_IsRuleGroupCurrentlyEnabled(BSTR group, VARIANT_BOOL* enabled) = 0;
    // Tells whether a change to the local policy would take effect, for example when group policy
    // overrides it.
    virtual HRESULT STDMETHODCALLTYPE get_LocalPolicyModifyState(NET_FW_MODIFY_STATE* modifyState) = 0;
};
