// The HUD's single elements, called by CPanel::Render in their places.
#include "game/ui/Panel.h"

void CPanel::DrawGrenadePointer() {
    Trace("grenade pointer");
} // drawn with the HUD elements
void CPanel::DrawMinimap() {
    Trace("minimap");
} // drawn with the HUD elements
void CPanel::DrawWaypointMarker() {
    Trace("waypoint marker");
} // drawn with the HUD elements
void CPanel::DrawWeaponList() {
    Trace("weapon list");
} // drawn with the HUD elements
void CPanel::DrawCountdown() {
    Trace("countdown");
} // drawn with the HUD elements
void CPanel::DrawAmmo() {
    Trace("ammo");
} // drawn with the HUD elements
void CPanel::DrawIntroText() {
    Trace("intro text");
} // drawn with the HUD elements
void CPanel::DrawTypedCaption() {
    Trace("typed caption");
} // drawn with the HUD elements
