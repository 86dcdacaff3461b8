; The start-up material program: the vertex half of the program-based
; special blends. Constants by register, in the order the program names
; them: c0 grConstColor, c1 mdlGlowExtrude, c2 grCamera, c3 mdlGlowAnim,
; c4 mdlGlowColor, c5 grZhot, c6-c9 grViewProjT0-3, c10 grOne, c11 grHalf.
vs_1_1
comment "mdl"
dcl_position v0
dcl_texcoord0 v1
dcl_texcoord1 v2
m4x4 oPos, v0, c6          ; the rows of the transposed view-projection
mov oT0, v1
mov oT1, v2
mov oD0, c0                ; the constant colour
