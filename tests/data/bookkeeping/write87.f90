! Writes the per-atom shell-pair data of unit 87 for a three-atom job with 3, 2 and 1
! contracted shells: one pair of records for atom 1, then one for atom 2.
! Value of shell pair (i, j) against atom a: 1000 a + 10 i + j + 0.5 (plus 100 for atom 2's
! records), so that a reader can tell every entry apart.
program write87
  implicit none
  integer :: off(200), nw, k, i, j, a
  integer, parameter :: nsh(3) = (/ 3, 2, 1 /)
  double precision :: v(20)

  ! Atom 1 (3 shells): atom 1 at 1, atom 2 at 10, atom 3 absent.
  off = 0
  off(1) = 1
  off(2) = 10
  nw = 15
  k = 0
  do a = 1, 2
    do i = 1, 3
      do j = 1, nsh(a)
        k = k + 1
        v(k) = 1000d0 * a + 10 * i + j + 0.5d0
      end do
    end do
  end do
  write(87) off, nw
  write(87) (v(k), k = 1, nw)

  ! Atom 2 (2 shells): atom 1 absent, atom 2 at 5, atom 3 at 1; entries 3 and 4 unused.
  off = 0
  off(2) = 5
  off(3) = 1
  nw = 8
  v(1:8) = -1d0
  k = 4
  do i = 1, 2
    do j = 1, 2
      k = k + 1
      v(k) = 100d0 + 1000d0 * 2 + 10 * i + j + 0.5d0
    end do
  end do
  do i = 1, 2
    v(i) = 100d0 + 1000d0 * 3 + 10 * i + 1 + 0.5d0
  end do
  write(87) off, nw
  write(87) (v(k), k = 1, nw)
end program write87
