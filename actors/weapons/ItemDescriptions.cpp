// The reader of "scripts\items.txt" and the description look-ups.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "actors/weapons/ItemMgr.h"
#include "app/Console.h"
#include "app/FileHelpers.h"
#include "platform/math/Math.h"
#include "platform/os/Number.h"
#include "platform/os/Os.h"
#include "render/FxMgr.h"

namespace {

// How a keyword's argument fills its field.
enum class Arg : uint8_t {
    Flag,     // no argument: the byte becomes 1
    NoAim,    // no argument: the can-aim byte becomes 0
    Float,    // a decimal number ("nan" and text read 0)
    U32,      // a decimal integer
    Text,     // the whole rest of the line, cut to the field with its NUL
    Position, // three numbers; "Aim_Pos" also lets the weapon aim
    Sounds,   // appends a name while the list holds fewer than 8
    Effects,  // appends the FX description of that name likewise
};

// One row of kKeywords. ParseLine matches the word, then writes into the ItemDescription at the
// byte offset, in the way the row's Arg kind says.
struct Keyword {
    const char* word;
    Arg arg;
    // The field's byte offset inside ItemDescription. ParseLine adds it to the description's
    // address, so the row and the struct layout must agree.
    size_t offset;
    // Only the Text case reads size, as the bound for CopyCut. List and position rows carry 0.
    size_t size; // texts: the field's bytes
    // Numbers and positions: the values the weapon code can work with. A
    // value outside is reported and clamped, so that no huge, negative or
    // zero number turns into an endless spin, a locked reload, a NaN place
    // or billions of rounds.
    float lo = 0.0f;
    // Rows that leave lo and hi at the default 0 are unbounded, because Limited and the U32 case
    // both treat lo == hi as "no limit".
    float hi = 0.0f;
};

constexpr float kTurn = math::kPi;  // rotations: half a turn either way
constexpr float kReach = 50.0f;     // held offsets from the eye
constexpr float kAmmoCap = 9999.0f; // rounds the HUD's counters show

// Each macro expands to two initializers, the offset and then the size, which fill two consecutive
// members of a Keyword row.
#define ZT_ITEM_FIELD(member) offsetof(ItemDescription, member), sizeof(ItemDescription::member)
// szAnims is treated as consecutive 32-byte names, so slot i starts 32 * i bytes in. For example,
// slot 2 starts 64 bytes past szAnims, and each name is cut to 32 bytes including its NUL.
#define ZT_ITEM_ANIM(i) offsetof(ItemDescription, szAnims) + (i)*32, 32
// HitFx and CutFx are arrays of FxList indexed by surface, so the row points at that surface's
// list. The size is 0 because the Effects case never reads it.
#define ZT_ITEM_HIT(s)                                                                                       \
    offsetof(ItemDescription, HitFx) + ItemDescription::s * sizeof(ItemDescription::FxList), 0
#define ZT_ITEM_CUT(s)                                                                                       \
    offsetof(ItemDescription, CutFx) + ItemDescription::s * sizeof(ItemDescription::FxList), 0

// ParseLine walks this table in order and stops at the first row IsKeyword accepts. If IsKeyword
// would accept two rows for one line, the earlier row wins.
const Keyword kKeywords[] = {
    // identity
    {"Name", Arg::Text, ZT_ITEM_FIELD(szName)},
    {"anim_add_name", Arg::Text, ZT_ITEM_FIELD(szAnimAddName)},
    {"Unique_Id", Arg::U32, ZT_ITEM_FIELD(dwUniqueId)},
    // kind flags
    {"Weapon", Arg::Flag, ZT_ITEM_FIELD(bWeapon)},
    {"Painkiller", Arg::Flag, ZT_ITEM_FIELD(bPainkiller)},
    {"Lethal", Arg::Flag, ZT_ITEM_FIELD(bLethal)},
    {"Single_Shot", Arg::Flag, ZT_ITEM_FIELD(bSingleShot)},
    {"full_ammo", Arg::Flag, ZT_ITEM_FIELD(bFullAmmo)},
    {"powerful_bullet", Arg::Flag, ZT_ITEM_FIELD(bPowerfulBullet)},
    {"Rocket_Launcher", Arg::Flag, ZT_ITEM_FIELD(bRocketLauncher)},
    {"Grenade_Launcher", Arg::Flag, ZT_ITEM_FIELD(bGrenadeLauncher)},
    {"Bright_Bullet", Arg::Flag, ZT_ITEM_FIELD(bBrightBullet)},
    {"Shotgun", Arg::Flag, ZT_ITEM_FIELD(bShotgun)},
    {"Grenade", Arg::Flag, ZT_ITEM_FIELD(bGrenade)},
    {"Big_Gun", Arg::Flag, ZT_ITEM_FIELD(bBigGun)},
    {"Laser", Arg::Flag, ZT_ITEM_FIELD(bLaser)},
    {"Latarka", Arg::Flag, ZT_ITEM_FIELD(bLatarka)},
    {"Snajper_Celownik", Arg::Flag, ZT_ITEM_FIELD(bSnajperCelownik)},
    {"GLauncher_Celownik", Arg::Flag, ZT_ITEM_FIELD(bGLauncherCelownik)},
    {"MP_Celownik", Arg::Flag, ZT_ITEM_FIELD(bMPCelownik)},
    {"no_aim", Arg::NoAim, ZT_ITEM_FIELD(bCanAim)},
    // numbers
    {"rotateY", Arg::Float, ZT_ITEM_FIELD(fRotateY), -kTurn, kTurn},
    {"rotateY_aim", Arg::Float, ZT_ITEM_FIELD(fRotateYAim), -kTurn, kTurn},
    {"rotateX", Arg::Float, ZT_ITEM_FIELD(fRotateX), -kTurn, kTurn},
    {"rotateX_aim", Arg::Float, ZT_ITEM_FIELD(fRotateXAim), -kTurn, kTurn},
    {"slow_down", Arg::Float, ZT_ITEM_FIELD(fSlowDown), 0.0f, 100.0f},
    {"reload_anim_coef", Arg::Float, ZT_ITEM_FIELD(fReloadAnimCoef), 0.1f, 10.0f},
    {"Hit", Arg::Float, ZT_ITEM_FIELD(fHit), 0.0f, 10000.0f},
    {"Enemy_Hit", Arg::Float, ZT_ITEM_FIELD(fEnemyHit), 0.0f, 10000.0f},
    {"Partner_Hit", Arg::Float, ZT_ITEM_FIELD(fPartnerHit), 0.0f, 10000.0f},
    {"dispersion", Arg::Float, ZT_ITEM_FIELD(fDispersion), 0.0f, 90.0f},
    {"HitBack", Arg::Float, ZT_ITEM_FIELD(fHitBack), 0.0f, 100.0f},
    {"Shoot_Delay", Arg::Float, ZT_ITEM_FIELD(fShootDelay), 0.05f, 60.0f},
    {"Shoot_Delay_Last", Arg::Float, ZT_ITEM_FIELD(fShootDelayLast), 0.0f, 60.0f},
    {"Aim_Fov", Arg::Float, ZT_ITEM_FIELD(fAimFov), 0.0f, 10.0f},
    {"Scale", Arg::Float, ZT_ITEM_FIELD(fScale), 0.0f, 100.0f},
    {"Movement", Arg::Float, ZT_ITEM_FIELD(fMovement), 0.0f, 10.0f},
    // counts
    {"Ammo", Arg::U32, ZT_ITEM_FIELD(dwAmmo), 0.0f, kAmmoCap},
    {"Max_Ammo_Carried", Arg::U32, ZT_ITEM_FIELD(dwMaxAmmoCarried), 0.0f, kAmmoCap},
    // icons
    {"Ico_Otherweap", Arg::Text, ZT_ITEM_FIELD(szIcoOtherweap)},
    {"Ico_Currweap", Arg::Text, ZT_ITEM_FIELD(szIcoCurrweap)},
    {"Ammo_Icon", Arg::Text, ZT_ITEM_FIELD(szAmmoIcon)},
    {"Top_Icon", Arg::Text, ZT_ITEM_FIELD(szTopIcon)},
    // models
    {"Drop_Object", Arg::Text, ZT_ITEM_FIELD(szDropObject)},
    {"Held_Object", Arg::Text, ZT_ITEM_FIELD(szHeldObject)},
    // sockets
    {"EnemySocketR", Arg::Text, ZT_ITEM_FIELD(szEnemySocketR)},
    {"EnemySocketL", Arg::Text, ZT_ITEM_FIELD(szEnemySocketL)},
    {"Light_Socket", Arg::Text, ZT_ITEM_FIELD(szLightSocket)},
    {"Socket_Hit", Arg::Text, ZT_ITEM_FIELD(szSocketHit)},
    {"Shoot_Socket", Arg::Text, ZT_ITEM_FIELD(szShootSocket)},
    {"Shoot_Socket_Enemy", Arg::Text, ZT_ITEM_FIELD(szShootSocketEnemy)},
    // animations
    {"Anim_Shoot", Arg::Text, ZT_ITEM_ANIM(ItemDescription::SHOOT)},
    {"Anim_Last_Bullet_Shoot", Arg::Text, ZT_ITEM_ANIM(ItemDescription::LAST_BULLET_SHOOT)},
    {"Anim_Idle", Arg::Text, ZT_ITEM_ANIM(ItemDescription::IDLE)},
    {"Anim_Hit", Arg::Text, ZT_ITEM_ANIM(ItemDescription::HIT)},
    {"Anim_Hit2", Arg::Text, ZT_ITEM_ANIM(ItemDescription::HIT2)},
    {"Anim_Reload", Arg::Text, ZT_ITEM_ANIM(ItemDescription::RELOAD)},
    {"Anim_Aim", Arg::Text, ZT_ITEM_ANIM(ItemDescription::AIM)},
    {"Anim_Bieg", Arg::Text, ZT_ITEM_ANIM(ItemDescription::BIEG)},
    {"Anim_Select", Arg::Text, ZT_ITEM_ANIM(ItemDescription::SELECT)},
    // sounds
    {"Reload_Sound", Arg::Text, ZT_ITEM_FIELD(szReloadSound)},
    {"Draw_Sound", Arg::Text, ZT_ITEM_FIELD(szDrawSound)},
    {"Shoot_Sound", Arg::Sounds, offsetof(ItemDescription, ShootSound), 0},
    {"Shoot_Sound_Enemy", Arg::Sounds, offsetof(ItemDescription, ShootSoundEnemy), 0},
    // effect lists
    {"Enemy_Shoot_FX", Arg::Effects, offsetof(ItemDescription, EnemyShootFx), 0},
    {"Player_Shoot_FX", Arg::Effects, offsetof(ItemDescription, PlayerShootFx), 0},
    {"Player_After_Shoot_FX", Arg::Effects, offsetof(ItemDescription, PlayerAfterShootFx), 0},
    {"Hit_Concrete_FX", Arg::Effects, ZT_ITEM_HIT(CONCRETE)},
    {"Hit_Snow_FX", Arg::Effects, ZT_ITEM_HIT(SNOW)},
    {"Hit_Water_FX", Arg::Effects, ZT_ITEM_HIT(WATER)},
    {"Hit_Metal_FX", Arg::Effects, ZT_ITEM_HIT(METAL)},
    {"Hit_Sand_FX", Arg::Effects, ZT_ITEM_HIT(SAND)},
    {"Hit_Wood_FX", Arg::Effects, ZT_ITEM_HIT(WOOD)},
    {"Hit_Coal_FX", Arg::Effects, ZT_ITEM_HIT(COAL)},
    {"Hit_Glass_FX", Arg::Effects, ZT_ITEM_HIT(GLASS)},
    {"Hit_Plastic_FX", Arg::Effects, ZT_ITEM_HIT(PLASTIC)},
    {"Hit_Body_FX", Arg::Effects, ZT_ITEM_HIT(BODY)},
    {"Cut_Concrete_FX", Arg::Effects, ZT_ITEM_CUT(CONCRETE)},
    {"Cut_Snow_FX", Arg::Effects, ZT_ITEM_CUT(SNOW)},
    {"Cut_Water_FX", Arg::Effects, ZT_ITEM_CUT(WATER)},
    {"Cut_Metal_FX", Arg::Effects, ZT_ITEM_CUT(METAL)},
    {"Cut_Sand_FX", Arg::Effects, ZT_ITEM_CUT(SAND)},
    {"Cut_Wood_FX", Arg::Effects, ZT_ITEM_CUT(WOOD)},
    {"Cut_Body_FX", Arg::Effects, ZT_ITEM_CUT(BODY)},
    // positions
    {"Carried_Pos", Arg::Position, offsetof(ItemDescription, vCarriedPos), 0, -kReach, kReach},
    {"Aim_Pos", Arg::Position, offsetof(ItemDescription, vAimPos), 0, -kReach, kReach},
};

#undef ZT_ITEM_FIELD
#undef ZT_ITEM_ANIM
#undef ZT_ITEM_HIT
#undef ZT_ITEM_CUT

// The value within the keyword's limits; one outside them is reported with
// the file, the item and the key.
float Limited(const Keyword& k, float value, const char* fileName, const ItemDescription* d) {
    // Unbounded rows return the value as read. A NaN fails both comparisons and takes the clamping
    // path below.
    if (k.lo == k.hi || (value >= k.lo && value <= k.hi)) return value;
    const float kept = os::ClampFloat(value, k.lo, k.hi);
    // For example, "Shoot_Delay 0" lies outside 0.05..60. The message gives the file, the item's
    // key name, the keyword, the read value, both limits and the value kept.
    g_Console.Printf("%s: item %s: %s %g is out of %g..%g, taking %g", fileName, d->szKeyName, k.word,
                     double(value), double(k.lo), double(k.hi), double(kept));
    return kept;
}

// A weapon fired from the hand needs a model to show and a magazine to fire
// from; without them it is carried invisible and never fires.
void CheckFirearm(ItemDescription* d, const char* fileName) {
    // A null item (before the first "item" line), a non-weapon and a grenade are all skipped.
    // Grenades need neither a held model nor ammo here.
    if (!d || !d->bWeapon || d->bGrenade) return;
    if (!d->szHeldObject[0])
        g_Console.Printf("%s: item %s: Held_Object missing, the weapon cannot be seen", fileName,
                         d->szKeyName);
    // Ammo is also 0 when the keyword never appeared, because descriptions start zeroed. Raising
    // it to 1 lets the weapon fire.
    if (d->dwAmmo == 0) {
        g_Console.Printf("%s: item %s: Ammo missing, taking 1", fileName, d->szKeyName);
        d->dwAmmo = 1;
    }
}

} // namespace

// The braces zero every field. The reload coefficient is then set to 1, so an item without
// reload_anim_coef does not keep 0, which lies below that row's 0.1 floor.
ItemDescription* ItemMgr::NewDescription(const char* keyName) {
    auto* d = new ItemDescription{};
    d->fReloadAnimCoef = 1.0f;
    // A null key name is stored as an empty one.
    CopyCut(d->szKeyName, sizeof d->szKeyName, keyName ? keyName : "");
    // New descriptions are pushed at the head of the doubly linked list. The newest is found
    // first, so a key name defined twice resolves to its later definition.
    d->pNext = m_pDescriptions;
    if (m_pDescriptions) m_pDescriptions->pPrev = d;
    m_pDescriptions = d;
    return d;
}

void ItemMgr::FreeDescriptions() {
    // The next pointer is saved before each delete, because the node cannot be read once freed.
    for (ItemDescription* d = m_pDescriptions; d;) {
        ItemDescription* next = d->pNext;
        delete d;
        d = next;
    }
    // Resetting the head lets the lookups and a later load start from an empty list instead of
    // freed nodes.
    m_pDescriptions = nullptr;
}

void ItemMgr::LoadDescriptions(const char* fileName) {
    os::File f = os::Open(fileName, "rt");
    // A file that fails to open leaves the list as it was and reports nothing.
    if (!f) return;
    ItemDescription* current = nullptr;
    // One more byte than LINE_LENGTH leaves room for the terminating NUL.
    char line[LINE_LENGTH + 1];
    while (MoreLines(f.get(), fileName)) {
        ReadLine(f.get(), line, LINE_LENGTH);
        if (IsKeyword(line, "item")) {
            // Each "item" line closes the previous item with its checks before the new description
            // begins. The last item is checked after the loop.
            CheckFirearm(current, fileName);
            current = NewDescription(GetArgument(line));
            continue;
        }
        // Lines before the first "item" line have no description to fill and are skipped.
        if (current) ParseLine(current, line, fileName);
    }
    CheckFirearm(current, fileName);
}

void ItemMgr::ParseLine(ItemDescription* d, const char* line, const char* fileName) {
    for (const Keyword& k : kKeywords) {
        if (!IsKeyword(line, k.word)) continue;
        // The field is addressed as raw bytes. The memcpy calls below therefore write numbers
        // without relying on the field's type or alignment.
        auto* field = reinterpret_cast<unsigned char*>(d) + k.offset;
        switch (k.arg) {
        case Arg::Flag:
            *field = 1;
            break;
        case Arg::NoAim:
            *field = 0;
            break;
        case Arg::Float: {
            const float v = Limited(k, os::ReadFloat(GetArgument(line)), fileName, d);
            std::memcpy(field, &v, sizeof v);
            break;
        }
        case Arg::U32: {
            // Counts go through Limited as floats. "Ammo -5" is clamped to 0, and "Ammo 20000" is
            // clamped to 9999 before the cast back to an unsigned value.
            const int32_t read = os::ReadInt(GetArgument(line));
            // Ids are not limited: one too large for the carried slots is
            // reported once the file is read.
            const uint32_t v = k.lo == k.hi ? uint32_t(read) : uint32_t(Limited(k, float(read), fileName, d));
            std::memcpy(field, &v, sizeof v);
            break;
        }
        case Arg::Text:
            CopyCut(reinterpret_cast<char*>(field), k.size, GetArgument(line));
            break;
        case Arg::Position: {
            // Each component is limited on its own, so (60, 0, -70) is stored as (50, 0, -50).
            float v[3] = {};
            ParseVector3(GetArgument(line), v);
            for (float& c : v)
                c = Limited(k, c, fileName, d);
            std::memcpy(field, v, sizeof v);
            // Because Aim_Pos sets bCanAim while no_aim clears it, whichever of the two lines
            // comes last in the item decides whether the weapon aims.
            if (k.offset == offsetof(ItemDescription, vAimPos)) d->bCanAim = 1;
            break;
        }
        case Arg::Sounds: {
            auto* list = reinterpret_cast<ItemDescription::SoundList*>(field);
            // Names beyond MAX_LIST are dropped without a message.
            if (list->dwCount < ItemDescription::MAX_LIST) {
                CopyCut(list->szNames[list->dwCount], sizeof list->szNames[0], GetArgument(line));
                ++list->dwCount;
            }
            break;
        }
        case Arg::Effects: {
            auto* list = reinterpret_cast<ItemDescription::FxList*>(field);
            // A full list drops further effect lines before their names are even looked up.
            if (list->dwCount >= ItemDescription::MAX_LIST) break;
            const char* name = GetArgument(line);
            FxDescription* fx = g_FxMgr.FindDescription(name);
            // A name that is not found is still stored, as null, and takes a slot. Only misses
            // under Player_Shoot_FX are reported.
            if (!fx && k.offset == offsetof(ItemDescription, PlayerShootFx))
                g_Console.Print2("Weapon FX failed: ", name);
            list->pFx[list->dwCount++] = fx;
            break;
        }
        }
        // Only the first matching keyword is applied to a line. Lines that match no keyword are
        // ignored.
        return;
    }
}

ItemDescription* ItemMgr::FindDescription(const char* name) const {
    // Null and empty names match nothing. Matching ignores case, and the search runs from the
    // newest description.
    if (!name || !*name) return nullptr;
    for (ItemDescription* d = m_pDescriptions; d; d = d->pNext)
        if (StrCmpNoCase(d->szKeyName, name) == 0) return d;
    return nullptr;
}

ItemDescription* ItemMgr::FindDescriptionById(uint32_t id) const {
    // Items without Unique_Id all hold id 0. For a shared id, the newest description is returned.
    for (ItemDescription* d = m_pDescriptions; d; d = d->pNext)
        if (d->dwUniqueId == id) return d;
    return nullptr;
}

void ItemMgr::CheckWeaponIds() const {
    // Only weapons are checked, and an offending one is reported but stays in the list.
    for (const ItemDescription* d = m_pDescriptions; d; d = d->pNext)
        if (d->bWeapon && d->dwUniqueId >= MAX_ROZNYCH_BRONI)
            g_Console.Print2("FATAL: dsc->dwUniqueId>=MAX_ROZNYCH_BRONI for ", d->szKeyName);
}
