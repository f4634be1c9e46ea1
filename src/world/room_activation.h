// Deactivating and activating instances of the running room (the back ends of
// the instance_(de)activate_* built-ins). Each change sets the instance's
// flag at once and queues it on the pending activation list; the running
// room moves it between its lists after the event phase.
#pragma once

#include <cstdint>
#include <vector>

class CGameInstance;

void Instance_DeactivateAll(CGameInstance* self, bool notme);
void Instance_DeactivateObject(CGameInstance* self, CGameInstance* other, int32_t target);
void Instance_DeactivateRegion(CGameInstance* self, float left, float top, float width, float height, bool inside,
                               bool notme);
void Instance_ActivateAll();
void Instance_ActivateObject(CGameInstance* self, CGameInstance* other, int32_t target);
void Instance_ActivateRegion(float left, float top, float width, float height, bool inside);
// instance_deactivate_region_special: force entries (object indices or
// instance ids) deactivate what they name, keep entries keep it active, and
// the region test of Instance_DeactivateRegion decides for the rest.
void Instance_DeactivateRegionSpecial(CGameInstance* self, float left, float top, float width, float height,
                                      bool inside, bool notme, const std::vector<int32_t>& keep,
                                      const std::vector<int32_t>& force);
