// The HUD's single elements, called by CPanel::Render in their places.
#include "game/ui/Panel.h"

void CPanel::DrawSniperScope() {
    Trace("sniper scope");
} // drawn with the HUD elements
void CPanel::DrawBinoculars() {
    Trace("binoculars");
} // drawn with the HUD elements
void CPanel::DrawWeaponScope() {
    Trace("weapon scope");
} // drawn with the HUD elements
void CPanel::DrawCrosshair() {
    Trace("crosshair");
} // drawn with the HUD elements
void CPanel::DrawSimpleCrosshair() {
    Trace("simple crosshair");
} // drawn with the HUD elements
void CPanel::DrawHitIndicator() {
    Trace("hit indicator");
} // drawn with the HUD elements
void CPanel::DrawUsePrompt() {
    Trace("use prompt");
} // drawn with the HUD elements
void CPanel::DrawGameSavedHint() {
    Trace("game-saved hint");
} // drawn with the HUD elements
void CPanel::DrawStandUpHint() {
    Trace("stand-up hint");
} // drawn with the HUD elements
void CPanel::DrawNoDamageHint() {
    Trace("no-damage hint");
} // drawn with the HUD elements
void CPanel::DrawGameOver() {
    Trace("game over");
} // drawn with the HUD elements
