// Carried blocks: words that only the suite's other programs use. They are restored from and
// saved to the data file word for word. Item k of record r is w<r>_<k> unless it has a name.
#pragma once
#include <cstdint>

#include "state/types.h"

namespace tarvex {

// record 14: MGVB weight of each basis function
struct Carry14Block {
  // Indexed by basis function like ATFUNCS.ibftyp, so the entries of atom a are ibfa(a)+1 ..
  // ibfa(a)+nbfa(a).
  RArr<MXBF> w14_1;
};
// This is a declaration only. As with the other blocks in this header, a block that is used needs
// exactly one definition in a source file, or the link fails.
extern Carry14Block CARRY14;

// record 46
struct Carry46Block {
  RArr<MXBF> w46_1;
};
extern Carry46Block CARRY46;

// record 47: 36 column records of a 200 x 36 table
struct Carry47Block {
  // A column is 200 words, one per atom, and the 36 columns make 7200 words. Changing MXATOM would
  // change the length of the column records and so the layout of the data file.
  IArr<MXATOM, 36> w47_1;
};
extern Carry47Block CARRY47;

// record 62: two extra centre sets with their counts
struct Carry62Block {
  // Has the 200 x 3 shape of ATOMS.coord, so a centre set is limited to MXATOM entries; the counts
  // stand behind both sets.
  RArr<MXATOM, 3> coord2;
  RArr<MXATOM, 3> coord3;
  // The two sets before it take 2 x 600 doubles, which puts natom2 at byte 9600 and natom3 at byte
  // 9604.
  std::int32_t natom2;
  std::int32_t natom3;
};
extern Carry62Block CARRY62;

// record 99 and the column records of its atom-pair matrix
struct Carry99Block {
  RArr<MXATOM> w99_1;
  // Travels in column records of its own, apart from w99_1: 200 columns of 200 words, 40000
  // integers in all.
  IArr<MXATOM, MXATOM> w99_2;
};
extern Carry99Block CARRY99;

// record 114: word 1 asks for the atom basis table, word 3 switches ipkat on
struct Carry114Block {
  std::int32_t w114_1;
  // A named item still uses up its number: ipkat is item 2, so the next field is w114_3. Keep this
  // when naming or inserting fields, or the names no longer give the position in the record.
  std::int32_t ipkat;
  std::int32_t w114_3;
};
extern Carry114Block CARRY114;

// record 122: transformation table by global component number
struct Carry122Block {
  // The second index is the global component number. 165 is the number of Cartesian components of
  // levels 0 to 8 together: 1 + 3 + 6 + 10 + 15 + 21 + 28 + 36 + 45.
  RArr<15, 165> ctrterm;
  IArr<15, 165> itrterm;
  IArr<165> ntrterm;
};
extern Carry122Block CARRY122;

// record 123: angular letters, level 0 first
struct Carry123Block {
  // The letter of level L is character L + 1, so nine characters cover levels 0 to 8.
  FText<9> w123_1;
};
extern Carry123Block CARRY123;

// record 135: iqst is integer word 5, itrvec integer word 9
struct Carry135Block {
  RArr<10> w135_1;
  // Integer words are counted from 1 after the ten doubles. These are words 1 to 4, which makes
  // iqst word 5; w135_4 then fills words 6 to 8 and itrvec is word 9.
  IArr<4> w135_2;
  std::int32_t iqst;
  IArr<3> w135_4;
  std::int32_t itrvec;
  // Integer words 10 to 15. The data come to 80 + 60 = 140 bytes, but with doubles aligned to 8
  // bytes sizeof gives 144, so sizeof is not the data length here.
  IArr<6> w135_6;
};
extern Carry135Block CARRY135;

// record 9
struct Carry9Block {
  IArr<2> w9_1;
};
extern Carry9Block CARRY9;

// record 10
struct Carry10Block {
  TArr<16, 100> w10_1;
  TArr<16, 100> w10_2;
  TArr<16, 100> w10_3;
  TArr<16, 100> w10_4;
};
extern Carry10Block CARRY10;

// record 15
struct Carry15Block {
  std::int32_t w15_1;
};
extern Carry15Block CARRY15;

// record 22
struct Carry22Block {
  std::int32_t w22_1;
  IArr<10> w22_2;
  IArr<10> w22_3;
  std::int32_t w22_4;
};
extern Carry22Block CARRY22;

// record 25
struct Carry25Block {
  IArr<4> w25_1;
};
extern Carry25Block CARRY25;

// record 27
struct Carry27Block {
  // Laid out like record 29: one double and four groups of nine, 37 doubles in all. The two blocks
  // are still distinct types and cannot be assigned to each other.
  double w27_1;
  RArr<9> w27_2;
  RArr<9> w27_3;
  RArr<9> w27_4;
  RArr<9> w27_5;
};
extern Carry27Block CARRY27;

// record 28
struct Carry28Block {
  std::int32_t w28_1;
};
extern Carry28Block CARRY28;

// record 29
struct Carry29Block {
  double w29_1;
  RArr<9> w29_2;
  RArr<9> w29_3;
  RArr<9> w29_4;
  RArr<9> w29_5;
};
extern Carry29Block CARRY29;

// record 30
struct Carry30Block {
  IArr<12> w30_1;
  IArr<4> w30_2;
};
extern Carry30Block CARRY30;

// record 31
struct Carry31Block {
  RArr<4> w31_1;
};
extern Carry31Block CARRY31;

// record 32
struct Carry32Block {
  IArr<20> w32_1;
  // Here the integers come first. Their even count ends at byte 80, a multiple of 8, so the double
  // follows without a gap; an odd count would put 4 padding bytes in the middle of the block.
  double w32_2;
};
extern Carry32Block CARRY32;

// record 33
struct Carry33Block {
  double w33_1;
  // With 8-byte alignment of doubles, 4 padding bytes follow this word: 12 bytes of data in a
  // 16-byte struct. The same happens in other blocks below where an odd number of integers follows
  // doubles.
  std::int32_t w33_2;
};
extern Carry33Block CARRY33;

// record 34
struct Carry34Block {
  std::int32_t w34_1;
};
extern Carry34Block CARRY34;

// record 42
struct Carry42Block {
  RArr<8> w42_1;
};
extern Carry42Block CARRY42;

// record 43
struct Carry43Block {
  RArr<150> w43_1;
  RArr<150> w43_2;
  RArr<500> w43_3;
  // Double number 801 of the record, after 150 + 150 + 500 others.
  double w43_4;
};
extern Carry43Block CARRY43;

// record 44
struct Carry44Block {
  RArr<2> w44_1;
};
extern Carry44Block CARRY44;

// record 50
struct Carry50Block {
  IArr<153> w50_1;
};
extern Carry50Block CARRY50;

// record 56
struct Carry56Block {
  std::int32_t w56_1;
};
extern Carry56Block CARRY56;

// record 58
struct Carry58Block {
  RArr<100> w58_1;
};
extern Carry58Block CARRY58;

// record 64
struct Carry64Block {
  RArr<3> w64_1;
  // The block's only integer, hence the unit switch that the Z-matrix output takes from CARRY64.
  // It sets length and angle units together: 2, for example, means bohr with degrees.
  std::int32_t w64_2;
};
extern Carry64Block CARRY64;

// record 69
struct Carry69Block {
  RArr<4> w69_1;
  std::int32_t w69_2;
};
extern Carry69Block CARRY69;

// record 70
struct Carry70Block {
  RArr<6> w70_1;
};
extern Carry70Block CARRY70;

// record 71
struct Carry71Block {
  IArr<40000> w71_1;
  IArr<2> w71_2;
};
extern Carry71Block CARRY71;

// record 72
struct Carry72Block {
  double w72_1;
  IArr<10> w72_2;
};
extern Carry72Block CARRY72;

// record 73
struct Carry73Block {
  RArr<320> w73_1;
  // Starts at byte 2560, behind the 320 doubles; the integers make up 128000 of the block's 130560
  // bytes.
  IArr<32000> w73_2;
};
extern Carry73Block CARRY73;

// record 74
struct Carry74Block {
  std::int32_t w74_1;
  IArr<103> w74_2;
  // Integer words 105 to 304, after the single word and the 103 words of w74_2.
  IArr<200> w74_3;
};
extern Carry74Block CARRY74;

// record 75
struct Carry75Block {
  IArr<8> w75_1;
};
extern Carry75Block CARRY75;

// record 76
struct Carry76Block {
  IArr<8> w76_1;
  IArr<8> w76_2;
};
extern Carry76Block CARRY76;

// record 78
struct Carry78Block {
  RArr<600> w78_1;
  RArr<600> w78_2;
};
extern Carry78Block CARRY78;

// record 79
struct Carry79Block {
  RArr<600> w79_1;
  double w79_2;
};
extern Carry79Block CARRY79;

// record 80
struct Carry80Block {
  IArr<2> w80_1;
  IArr<200> w80_2;
};
extern Carry80Block CARRY80;

// record 87
struct Carry87Block {
  IArr<495> w87_1;
  IArr<729> w87_2;
};
extern Carry87Block CARRY87;

// record 90
struct Carry90Block {
  double w90_1;
  std::int32_t w90_2;
};
extern Carry90Block CARRY90;

// record 91
struct Carry91Block {
  IArr<13> w91_1;
  IArr<2> w91_2;
};
extern Carry91Block CARRY91;

// record 92
struct Carry92Block {
  IArr<4> w92_1;
};
extern Carry92Block CARRY92;

// record 93
struct Carry93Block {
  double w93_1;
  IArr<4> w93_2;
};
extern Carry93Block CARRY93;

// record 95
struct Carry95Block {
  std::int32_t w95_1;
};
extern Carry95Block CARRY95;

// record 100
struct Carry100Block {
  std::int32_t w100_1;
};
extern Carry100Block CARRY100;

// record 106
struct Carry106Block {
  IArr<10> w106_1;
  IArr<10> w106_2;
  IArr<10> w106_3;
};
extern Carry106Block CARRY106;

// record 107
struct Carry107Block {
  IArr<5> w107_1;
};
extern Carry107Block CARRY107;

// record 108
struct Carry108Block {
  double w108_1;
  RArr<9> w108_2;
  RArr<27> w108_3;
  RArr<81> w108_4;
  // Starts at double 119, since 1 + 9 + 27 + 81 = 118 doubles come before it. Resizing one of the
  // earlier groups would shift this and the later items.
  RArr<303> w108_5;
  RArr<6> w108_6;
  IArr<2> w108_7;
};
extern Carry108Block CARRY108;

// record 109
struct Carry109Block {
  double w109_1;
};
extern Carry109Block CARRY109;

// record 110
struct Carry110Block {
  RArr<300> w110_1;
  std::int32_t w110_2;
};
extern Carry110Block CARRY110;

// record 111
struct Carry111Block {
  RArr<2> w111_1;
  IArr<2> w111_2;
};
extern Carry111Block CARRY111;

// record 112
struct Carry112Block {
  RArr<2> w112_1;
  RArr<101> w112_2;
  RArr<4> w112_3;
  RArr<201> w112_4;
  // The last of 309 doubles: 2 + 101 + 4 + 201 stand before it.
  double w112_5;
};
extern Carry112Block CARRY112;

// record 115
struct Carry115Block {
  double w115_1;
  std::int32_t w115_2;
};
extern Carry115Block CARRY115;

// record 116
struct Carry116Block {
  RArr<16000> w116_1;
  IArr<16000> w116_2;
};
extern Carry116Block CARRY116;

// record 117
struct Carry117Block {
  IArr<80> w117_1;
  IArr<10> w117_2;
};
extern Carry117Block CARRY117;

// record 118
struct Carry118Block {
  IArr<10> w118_1;
  IArr<10> w118_2;
  IArr<10> w118_3;
};
extern Carry118Block CARRY118;

// record 119
struct Carry119Block {
  RArr<10> w119_1;
  std::int32_t w119_2;
};
extern Carry119Block CARRY119;

// record 121
struct Carry121Block {
  RArr<5000> w121_1;
  IArr<60> w121_2;
  IArr<200> w121_3;
  // Integer word 261 after the 5000 doubles. The odd count leaves 41044 bytes of data in a struct
  // of 41048 where doubles are aligned to 8 bytes.
  std::int32_t w121_4;
};
extern Carry121Block CARRY121;

// record 124
struct Carry124Block {
  // Indexed by the type code and not by the function number: the label of function g is
  // bflab(ATFUNCS.ibftyp(g)), so functions of equal type share one label.
  TArr<4, 165> bflab;  // label of each basis-function type code
  TArr<4, 165> w124_2;
};
extern Carry124Block CARRY124;

// record 125
struct Carry125Block {
  RArr<4917> w125_1;
  IArr<153> w125_2;
};
extern Carry125Block CARRY125;

// record 126
struct Carry126Block {
  RArr<4917> w126_1;
  RArr<4917> w126_2;
  // Follows two double tables of 4917 entries each, so it begins at byte 78672.
  IArr<405> w126_3;
};
extern Carry126Block CARRY126;

// record 127
struct Carry127Block {
  IArr<420> w127_1;
  IArr<35> w127_2;
  IArr<484> w127_3;
};
extern Carry127Block CARRY127;

// record 130
struct Carry130Block {
  // Holds as many words as the 200 x 36 table of record 47, but is declared as one vector with a
  // single index.
  IArr<7200> w130_1;
};
extern Carry130Block CARRY130;

// record 133
struct Carry133Block {
  RArr<75> w133_1;
  IArr<3> w133_2;
};
extern Carry133Block CARRY133;

// record 136
struct Carry136Block {
  IArr<7> w136_1;
};
extern Carry136Block CARRY136;

// record 138
struct Carry138Block {
  RArr<7> w138_1;
  IArr<6> w138_2;
};
extern Carry138Block CARRY138;

// record 141
struct Carry141Block {
  IArr<4800> w141_1;
  IArr<1200> w141_2;
  // The doubles stand between integer groups. The 4800 + 1200 integers before them end at byte
  // 24000, a multiple of 8, so no gap arises; keep that integer count even if the sizes change.
  RArr<1200> w141_3;
  RArr<1200> w141_4;
  IArr<1200> w141_5;
  std::int32_t w141_6;
};
extern Carry141Block CARRY141;

// record 145
struct Carry145Block {
  RArr<3> w145_1;
};
extern Carry145Block CARRY145;

// record 146
struct Carry146Block {
  RArr<200> w146_1;
};
extern Carry146Block CARRY146;

// record 148
struct Carry148Block {
  IArr<5> w148_1;
};
extern Carry148Block CARRY148;

// record 149
struct Carry149Block {
  IArr<2> w149_1;
};
extern Carry149Block CARRY149;

// record 152
struct Carry152Block {
  std::int32_t w152_1;
};
extern Carry152Block CARRY152;

// record 153
struct Carry153Block {
  double w153_1;
  IArr<7> w153_2;
};
extern Carry153Block CARRY153;

// record 155
struct Carry155Block {
  double w155_1;
  std::int32_t w155_2;
};
extern Carry155Block CARRY155;

// record 156
struct Carry156Block {
  RArr<600> w156_1;
  RArr<600> w156_2;
  RArr<600> w156_3;
};
extern Carry156Block CARRY156;

// record 160
struct Carry160Block {
  IArr<104> w160_1;
  IArr<104> w160_2;
};
extern Carry160Block CARRY160;

// record 163
struct Carry163Block {
  FText<16> w163_1;
};
extern Carry163Block CARRY163;

// record 178
struct Carry178Block {
  std::int32_t w178_1;
};
extern Carry178Block CARRY178;

// record 183
struct Carry183Block {
  RArr<2> w183_1;
  std::int32_t w183_2;
};
extern Carry183Block CARRY183;

// record 185
struct Carry185Block {
  RArr<3> w185_1;
  RArr<9> w185_2;
};
extern Carry185Block CARRY185;

// record 186
struct Carry186Block {
  IArr<4> w186_1;
};
extern Carry186Block CARRY186;

// record 187
struct Carry187Block {
  std::int32_t w187_1;
};
extern Carry187Block CARRY187;

// record 191
struct Carry191Block {
  IArr<5000> w191_1;
  IArr<150> w191_2;
  // Integer words 5151 to 42350, after 5000 + 150 others; the two short tables behind it bring the
  // record to 42650 words.
  IArr<37200> w191_3;
  IArr<150> w191_4;
  IArr<150> w191_5;
};
extern Carry191Block CARRY191;

// record 192
struct Carry192Block {
  std::int32_t w192_1;
};
extern Carry192Block CARRY192;

// record 193
struct Carry193Block {
  IArr<4> w193_1;
};
extern Carry193Block CARRY193;

// record 194
struct Carry194Block {
  std::int32_t w194_1;
  IArr<200> w194_2;
  IArr<2> w194_3;
};
extern Carry194Block CARRY194;

// record 195
struct Carry195Block {
  std::int32_t w195_1;
  IArr<1000> w195_2;
  IArr<1000> w195_3;
  IArr<150> w195_4;
};
extern Carry195Block CARRY195;

// record 196
struct Carry196Block {
  IArr<150> w196_1;
};
extern Carry196Block CARRY196;

// record 197
struct Carry197Block {
  IArr<2> w197_1;
  IArr<150> w197_2;
  // 22500 words, as many as a 150 x 150 table, kept as a vector. It begins at integer word 153,
  // and w197_4 follows at word 22653.
  IArr<22500> w197_3;
  IArr<22500> w197_4;
  IArr<2> w197_5;
  IArr<150> w197_6;
  IArr<150> w197_7;
};
extern Carry197Block CARRY197;

// record 198
struct Carry198Block {
  std::int32_t w198_1;
};
extern Carry198Block CARRY198;

// record 199
struct Carry199Block {
  double w199_1;
};
extern Carry199Block CARRY199;

// record 200
struct Carry200Block {
  IArr<300> w200_1;
  IArr<300> w200_2;
};
extern Carry200Block CARRY200;

// record 201
struct Carry201Block {
  std::int32_t w201_1;
};
extern Carry201Block CARRY201;

// record 202
struct Carry202Block {
  IArr<150> w202_1;
  IArr<1001> w202_2;
};
extern Carry202Block CARRY202;

// record 203
struct Carry203Block {
  IArr<416> w203_1;
  IArr<4> w203_2;
  // The pair of a 416-word and a 4-word table repeats here, so this item starts at integer word
  // 421 and w203_4 at word 837.
  IArr<416> w203_3;
  IArr<4> w203_4;
};
extern Carry203Block CARRY203;

// record 204
struct Carry204Block {
  std::int32_t w204_1;
  IArr<1000> w204_2;
  IArr<20> w204_3;
  IArr<20> w204_4;
  IArr<20> w204_5;
  IArr<150> w204_6;
  // Starts at integer word 1212, after 1 + 1000 + 3 x 20 + 150 = 1211 words, and ends the record
  // at word 2211.
  IArr<1000> w204_7;
};
extern Carry204Block CARRY204;

// record 205
struct Carry205Block {
  std::int32_t w205_1;
};
extern Carry205Block CARRY205;

// record 206
struct Carry206Block {
  std::int32_t w206_1;
};
extern Carry206Block CARRY206;

// record 207
struct Carry207Block {
  std::int32_t w207_1;
  IArr<10000> w207_2;
  // Integer words 10002 to 10051, behind the leading word and the 10000 words of w207_2.
  IArr<50> w207_3;
};
extern Carry207Block CARRY207;

// record 208
struct Carry208Block {
  IArr<10000> w208_1;
  IArr<200> w208_2;
  // The closing two words, 10201 and 10202 of the record.
  IArr<2> w208_3;
};
extern Carry208Block CARRY208;
}  // namespace tarvex
