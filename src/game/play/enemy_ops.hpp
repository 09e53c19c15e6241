#pragma once
// The enemy instruction set: opcodes 256 and up and the names the script
// assembler (tools/scpt) writes them by, and the enemy variable ids. The
// game's dispatch and the assembler both use this table, so a name cannot
// mean one opcode to one and another to the other.
//
// This header stands alone (no includes beyond <cstdint>).

#include <cstdint>

namespace ecl {

struct OpName {
    const char* name;
    int16_t opcode;
};

// Every enemy instruction. Arguments (i integer, f float, s string) are
// listed in their stored order.
inline constexpr OpName kOpNames[] = {
    // Spawning (s name, f x, f y, i life, i score, i item; 270/271 with f z)
    {"spawn_rel", 256}, {"spawn_abs", 257}, {"spawn_rel_mirror", 260}, {"spawn_abs_mirror", 261},
    {"spawn_rel_noboss", 265}, {"spawn_abs_noboss", 266}, {"spawn_rel_mirror_noboss", 267},
    {"spawn_abs_mirror_noboss", 268}, {"spawn_3d", 270}, {"spawn_3d_noboss", 271}, {"spawn_rel2", 280},
    // Sprites
    {"anim", 258},               // i entry
    {"sprite", 259},             // i slot, i script
    {"sprite_moving", 262},      // i slot, i script
    {"effect_sprite", 263},      // i entry, i script
    {"free_sprite", 264},        // i entry, i script
    {"sprite_next", 269},        // i slot
    {"effect_sprite_back", 272}, // i entry, i script
    {"effect_sprite_turned", 273},  // i entry, i script, f angle
    {"sprite_plus", 274},        // i slot, i n
    {"sprite_interrupt", 275},   // i slot, i n
    {"sprite_main", 276},
    {"sprite_rotate", 277},      // i slot, f angle
    {"sprite_scale", 278},       // i slot, f scale
    {"sprite_offset", 279},      // i slot, f x, f y
    {"sprite_parent", 281},      // i slot, i parent
    // Movement: abs / rel
    {"pos_abs", 300}, {"pos_rel", 302},                      // f x, f y
    {"move_abs", 301}, {"move_rel", 303},                    // i frames, i mode, f x, f y
    {"dir_abs", 304}, {"dir_rel", 306},                      // f angle, f speed
    {"turn_abs", 305}, {"turn_rel", 307},                    // i frames, i mode, f angle, f speed
    {"circle_abs", 308}, {"circle_rel", 310},                // f angle, f angular speed, f radius, f radius speed
    {"circle_to_abs", 309}, {"circle_to_rel", 311},          // i frames, i mode, f angular speed, f radius, f radius speed
    {"wander_abs", 312}, {"wander_rel", 313},                // i frames, i mode, f speed
    {"to_boss_abs", 314}, {"to_boss_rel", 315},
    {"shift_abs", 316}, {"shift_rel", 317},                  // f dx, f dy, f dz
    {"vel_abs", 318}, {"vel_rel", 319},                      // f vx, f vy
    {"ellipse_abs", 320}, {"ellipse_rel", 322},              // f angle, f aspeed, f radius, f rspeed, f rotation, f xscale
    {"ellipse_to_abs", 321}, {"ellipse_to_rel", 323},        // i frames, i mode, f aspeed, f radius, f rspeed, f rot, f xscale
    {"mirror", 324},                                         // i on
    {"curve_abs", 325}, {"curve_rel", 326},                  // i frames, f tx0, f ty0, f x, f y, f tx1, f ty1
    {"stop", 327},
    {"dir_abs_plain", 328}, {"dir_rel_plain", 330},
    {"turn_abs_plain", 329}, {"turn_rel_plain", 331},
    // Properties, life and interrupts
    {"hitbox", 400}, {"collision", 401}, {"flag_set", 402}, {"flag_clear", 403}, {"limit", 404},
    {"limit_off", 405}, {"life", 411}, {"boss", 412}, {"timer_reset", 413}, {"interrupt", 414},
    {"immune", 415}, {"interrupt_time_sub", 421}, {"bullet_exclusion", 426}, {"no_collision", 441},
    {"not_target", 444}, {"bomb_swap", 446}, {"blink", 449}, {"tag", 450}, {"layer", 452},
    {"hit_sound", 453},
    // Items
    {"drop_clear", 406}, {"drop_count", 407}, {"drop_area", 408}, {"drop_now", 409}, {"drop_main", 410},
    // Sound, screen, stage, side panel
    {"sound", 416}, {"screen_effect", 417}, {"section", 424}, {"bar_mark", 427}, {"boss_stars", 440},
    {"stage_title", 454}, {"game_speed", 447}, {"score", 535},
    // Dialogue, cards and kills
    {"dialogue", 418}, {"dialogue_wait", 419}, {"boss_wait", 420}, {"card", 422}, {"card_end", 423},
    {"kill_enemies", 425}, {"card_alt", 428}, {"card_diff", 437}, {"card_diff1", 438}, {"card_diff2", 439},
    {"card_freeze", 442}, {"card_aura_off", 443}, {"laser_cancel_all", 445}, {"kill_tag", 451},
    // Queries and selections
    {"is_alive", 455}, {"enemy_pos", 456},
    {"rank3_f", 429}, {"rank5_f", 430}, {"rank_lerp_f", 431}, {"rank3_i", 432}, {"rank5_i", 433},
    {"rank_lerp_i", 434}, {"diff_i", 435}, {"diff_f", 436}, {"diff_wait", 448},
    // Bullet shooters
    {"shooter_reset", 500}, {"shoot", 501}, {"shooter_type", 502}, {"shooter_offset", 503},
    {"shooter_angle", 504}, {"shooter_speed", 505}, {"shooter_ways", 506}, {"shooter_aim", 507},
    {"shooter_sound", 508}, {"shooter_effect", 509}, {"cancel_rect", 510}, {"shooter_copy", 511},
    {"cancel_items", 512}, {"cancel", 513}, {"shooter_speed_rank3", 514}, {"shooter_speed_rank5", 515},
    {"shooter_speed_lerp", 516}, {"shooter_ways_rank3", 517}, {"shooter_ways_rank5", 518},
    {"shooter_ways_lerp", 519}, {"angle_to_player", 520}, {"shooter_speed_diff", 521},
    {"shooter_ways_diff", 522}, {"shooter_offset_polar", 523}, {"shooter_distance", 524},
    {"shooter_origin", 525}, {"aura", 526}, {"stage_interrupt", 527}, {"marker", 528},
    {"after_script", 529}, {"damage_routine", 530}, {"collision_routine", 531},
    {"cancel_items_protected", 532}, {"cancel_protected", 533}, {"behaviour", 534},
    // Lasers
    {"laser_shape", 600}, {"laser_words", 601}, {"laser_line", 602}, {"laser_infinite", 603},
    {"laser_pos", 604}, {"laser_vel", 605}, {"laser_speed", 606}, {"laser_width", 607},
    {"laser_angle", 608}, {"laser_word8", 609}, {"laser_cancel", 610}, {"laser_curve", 611},
};

// The card instructions, whose string argument is stored scrambled.
constexpr bool isCardOp(int16_t op) { return op == 422 || op == 428 || (op >= 437 && op <= 439); }
// The card number a card instruction declares on a difficulty: 437-439 add
// the difficulty, less 0, 1 or 2. Summed wide: a number near the ends of its
// range plus the difficulty is outside the card table, not an overflow.
constexpr int64_t cardNumber(int16_t op, int32_t number, int32_t difficulty) {
    switch (op) {
    case 437: return int64_t{number} + difficulty;
    case 438: return int64_t{number} + difficulty - 1;
    case 439: return int64_t{number} + difficulty - 2;
    default: return number;
    }
}

// Enemy variable ids (negative variable references).
enum Var : int32_t {
    VAR_RAND32 = -10000,
    VAR_RAND01 = -9999,
    VAR_RAND_ANGLE = -9998,
    VAR_X = -9997,
    VAR_Y = -9996,
    VAR_ABS_X = -9995,
    VAR_ABS_Y = -9994,
    VAR_REL_X = -9993,
    VAR_REL_Y = -9992,
    VAR_PLAYER_X = -9991,
    VAR_PLAYER_Y = -9990,
    VAR_ANGLE_TO_PLAYER = -9989,
    VAR_TIMER = -9988,
    VAR_RAND_SIGNED = -9987,
    VAR_TIMED_OUT = -9986,
    VAR_I0 = -9985,  // .. -9982 I3
    VAR_F0 = -9981,  // .. -9978 F3
    VAR_X2 = -9977,
    VAR_Y2 = -9976,
    VAR_ABS_X2 = -9975,
    VAR_ABS_Y2 = -9974,
    VAR_REL_X2 = -9973,
    VAR_REL_Y2 = -9972,
    VAR_ABS_ANGLE = -9971,
    VAR_REL_ANGLE = -9970,
    VAR_ABS_SPEED = -9969,
    VAR_REL_SPEED = -9968,
    VAR_ABS_RADIUS = -9967,
    VAR_REL_RADIUS = -9966,
    VAR_PLAYER_X2 = -9965,
    VAR_PLAYER_Y2 = -9964,
    VAR_BOSS_X = -9963,
    VAR_BOSS_Y = -9962,
    VAR_MAIN_SCRIPT = -9961,
    VAR_RANK = -9960,
    VAR_DIFFICULTY = -9959,
    VAR_DIRECTION = -9958,
    VAR_ONE = -9957,
    VAR_ABS_ANGLE_TO_PLAYER = -9956,
    VAR_REL_ANGLE_TO_PLAYER = -9955,
    VAR_LIFE = -9954,
    VAR_EASY = -9953,  // .. -9950 Lunatic
    VAR_G0 = -9949,    // .. -9947 G2
    VAR_ENEMY_COUNT = -9946,
    VAR_PLAYER_TYPE = -9945,
    VAR_PLAYER_DISTANCE = -9944,
    VAR_BOSS_I0 = -9943,  // .. -9940
    VAR_BOSS_F0 = -9939,  // .. -9936
    VAR_F4 = -9935,       // .. -9932 F7
    VAR_LAST_ID = -9931,
    VAR_POWER = -9930,
};

}  // namespace ecl
