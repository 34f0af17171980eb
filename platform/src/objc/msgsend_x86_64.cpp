// The two message-send entry points. They must leave the caller's argument
// registers and stack exactly as they found them, so that the implementation
// they jump to sees the call as if it had been made to it directly: whatever
// its argument list, variable ones included (%al carries the count of vector
// registers used). So they are written in assembly: save every argument
// register, ask the lookup in runtime.cpp for the implementation, restore, and
// jump. System V AMD64 calling convention only.
#if !defined(__x86_64__)
#error "the message-send trampolines exist for x86-64 only"
#endif

asm(R"(
    # Calls `lookup` with the caller's arguments and leaves the implementation
    # it found in %r11, every argument register restored. The arguments, with
    # %al's count of vector registers, wait in a 192-byte frame below %rbp.
    .macro qx_find_implementation lookup
    pushq %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    movq %rsp, %rbp
    .cfi_def_cfa_register %rbp
    subq $192, %rsp
    movq %rdi, 0(%rsp)
    movq %rsi, 8(%rsp)
    movq %rdx, 16(%rsp)
    movq %rcx, 24(%rsp)
    movq %r8, 32(%rsp)
    movq %r9, 40(%rsp)
    movq %rax, 48(%rsp)
    movdqa %xmm0, 64(%rsp)
    movdqa %xmm1, 80(%rsp)
    movdqa %xmm2, 96(%rsp)
    movdqa %xmm3, 112(%rsp)
    movdqa %xmm4, 128(%rsp)
    movdqa %xmm5, 144(%rsp)
    movdqa %xmm6, 160(%rsp)
    movdqa %xmm7, 176(%rsp)
    call \lookup@PLT
    movq %rax, %r11
    movq 0(%rsp), %rdi
    movq 8(%rsp), %rsi
    movq 16(%rsp), %rdx
    movq 24(%rsp), %rcx
    movq 32(%rsp), %r8
    movq 40(%rsp), %r9
    movq 48(%rsp), %rax
    movdqa 64(%rsp), %xmm0
    movdqa 80(%rsp), %xmm1
    movdqa 96(%rsp), %xmm2
    movdqa 112(%rsp), %xmm3
    movdqa 128(%rsp), %xmm4
    movdqa 144(%rsp), %xmm5
    movdqa 160(%rsp), %xmm6
    movdqa 176(%rsp), %xmm7
    movq %rbp, %rsp
    popq %rbp
    .cfi_def_cfa %rsp, 8
    .endm

    .text
    .p2align 4
    .globl objc_msgSend
    .type objc_msgSend, @function
objc_msgSend:
    .cfi_startproc
    qx_find_implementation qx_objc_msg_lookup
    jmp *%r11
    .cfi_endproc
    .size objc_msgSend, .-objc_msgSend

    .p2align 4
    .globl objc_msgSendSuper
    .type objc_msgSendSuper, @function
objc_msgSendSuper:
    .cfi_startproc
    qx_find_implementation qx_objc_msg_lookup_super
    testq %rdi, %rdi
    jz 1f
    movq 0(%rdi), %rdi          # the method runs on the receiver of the objc_super
1:
    jmp *%r11
    .cfi_endproc
    .size objc_msgSendSuper, .-objc_msgSendSuper
)");
