#pragma once

// Command identifiers of the main window's menu; each menu action carries
// its identifier as data so that tests and tools can find it.
enum CommandId {
    ID_MAP_OPEN = 32778,
    ID_MAP_SAVE = 32779,
    ID_MAP_CLEAR = 32780,
    ID_APP_QUIT = 32781,
    ID_BG_SET = 32782,
    ID_BG_SHOW = 32783,
    ID_MAP_DELETE_CITY = 32785,
    ID_CALC_STOP = 32789,
    ID_CALC_START = 32790,
    ID_STAT_TREND = 32792,
    ID_MAP_RANDOM = 32794,
    ID_HELP_ABOUT = 32796,
    ID_MAP_SAVE_PICTURE = 32797,
    ID_MAP_IMPORT_TSPLIB = 32798,
    ID_MAP_EXPORT_TSPLIB = 32799,
    ID_MAP_RECORD = 32800,
    ID_CALC_NEAREST_NEIGHBOUR = 32810,
    ID_CALC_GREEDY = 32811,
    ID_CALC_SPACE_FILLING_CURVE = 32812,
    ID_CALC_TWO_OPT = 32813,
    ID_CALC_OR_OPT = 32814,
    ID_CALC_PAUSE = 32820,
    ID_CALC_STEP = 32821,
    ID_CALC_SPEED_FULL = 32822,
    ID_CALC_SPEED_100 = 32823,
    ID_CALC_SPEED_10 = 32824,
    ID_CALC_SPEED_1 = 32825,
};
