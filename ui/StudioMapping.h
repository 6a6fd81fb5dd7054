#pragma once

/** The studio box's item ids against studio numbers: studios 1 to 5 are items 1 to 5,
    and "ALL STUDIOS" (studio 0) is item 99, because a combo box item id may not be 0. */
constexpr int allStudiosItemId = 99;

/** Studio number for a studio box item id. */
constexpr int studioFromId (int id) noexcept       { return id == allStudiosItemId ? 0 : id; }

/** Studio box item id for a studio number. */
constexpr int idFromStudio (int studio) noexcept   { return studio == 0 ? allStudiosItemId : studio; }
