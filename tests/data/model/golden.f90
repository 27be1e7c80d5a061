! Writes the golden report texts of the occupied-space model tests with gfortran:
!   gfortran -o golden golden.f90 && ./golden
! The values are the hand-worked ones of the states in tests/guess.
program reports
  implicit none
  integer :: i, j, nshl
  double precision :: fi(4), aj(4,4), bk(4,4), c1, c2
  integer :: norbsh(4), ishorb(6), ishham(4)
  character(len=*), parameter :: f = '(A,I10)'
  ! ---- doublet with one GVB pair, print level 3
  open(10, file='doublet_pair_ip3.txt', status='replace')
  write(10,f) ' number of electrons.......... ', 9
  write(10,f) ' number of alpha electrons.... ', 5
  write(10,f) ' number of beta electrons..... ', 4
  write(10,f) ' number of orbitals, total.... ', 28
  write(10,f) ' number of core orbitals...... ', 3
  write(10,f) ' number of open shell orbs.... ', 1
  write(10,f) ' number of gvb pairs.......... ', 1
  write(10,f) ' number of gvb orbitals....... ', 2
  write(10,f) ' number of occupied orbitals.. ', 6
  write(10,f) ' number of virtual orbitals... ', 22
  write(10,f) ' number of hamiltonians....... ', 4
  write(10,f) ' number of shells............. ', 4
  nshl = 4
  c1 = 0.9d0
  c2 = -0.3d0
  fi = (/ 1d0, 0.5d0, c1*c1, c2*c2 /)
  do i = 1, 4
    do j = 1, 4
      aj(j,i) = 2d0*fi(i)*fi(j)
      bk(j,i) = -fi(i)*fi(j)
    end do
  end do
  bk(2,2) = -0.5d0
  aj(3,3) = 2d0*fi(3)
  aj(4,4) = 2d0*fi(4)
  aj(3,4) = 0d0
  aj(4,3) = 0d0
  bk(3,3) = -fi(3)
  bk(4,4) = -fi(4)
  bk(3,4) = c1*c2
  bk(4,3) = c1*c2
  write(10,*)
  write(10,*) 'nshl = ', 4
  write(10,*) 'nham = ', 4
  write(10,*) 'ncrshlst = ', 1
  write(10,*) 'ncrhamst = ', 1
  write(10,*) 'nopshlst = ', 2
  write(10,*) 'nophamst = ', 2
  write(10,*) 'nprshlst = ', 3
  write(10,*) 'nprhamst = ', 3
  do i = 1, nshl
    write(10,'(A,I5)') 'Shell ', i
    write(10,'(A,6F12.6)') ' fi = ', fi(i)
    write(10,*) ' Jij term: aij for j=1,i'
    write(10,'(6F12.6)') (aj(j,i), j = 1, nshl)
    write(10,*) ' Kij term: bij for j=1,i'
    write(10,'(6F12.6)') (bk(j,i), j = 1, nshl)
  end do
  norbsh = (/ 3, 1, 1, 1 /)
  ishorb = (/ 1, 1, 1, 2, 3, 4 /)
  ishham = (/ 1, 2, 3, 4 /)
  write(10,*) 'norbs/shl'
  write(10,'(16I5)') norbsh
  write(10,*) 'norbs/ham'
  write(10,'(16I5)') norbsh
  write(10,*) 'iorb -> shell'
  write(10,'(16I5)') ishorb
  write(10,*) 'iorb -> ham'
  write(10,'(16I5)') ishorb
  write(10,*) 'iham -> shell'
  write(10,'(16I5)') ishham
  write(10,*)
  write(10,*) ' GVB pair information:'
  write(10,*) ' '
  write(10,'(6X,A,2X,A,14X,A)') ' first natural orbital  ', ' second natural orbital '
  write(10,'(6X,A,2X,A,14X,A)') '------------------------', '------------------------', 'ci energy'
  write(10,'(1X,A,2(1X,A,1X,A,1X,A,2X,A,1X),A,1X,A)') 'pair', 'orb', 'ham', 'shl', ' ci coeff. ', &
       'orb', 'ham', 'shl', ' ci coeff. ', '  overlap  ', ' lowering  '
  write(10,'(1X,A,2(1X,A,1X,A,1X,A,2X,A,1X),A,1X,A)') '----', '---', '---', '---', '-----------', &
       '---', '---', '---', '-----------', '-----------', '-----------'
  write(10,'(1X,I3,2(3I4,F14.9),F12.9,F12.9)') 1, 5, 3, 3, c1, 6, 4, 4, c2, (c1+c2)/(c1-c2), 0d0
  write(10,*) ' '
  close(10)
  ! ---- restricted open-shell doublet, print level 0 (HAMOUT only)
  open(10, file='rohf_hamout.txt', status='replace')
  write(10,*)
  fi(1) = 1d0
  fi(2) = 0.5d0
  aj(1,1) = 1d0; aj(2,1) = 0.5d0; aj(1,2) = 1d0; aj(2,2) = 0.5d0
  bk(1,1) = -0.5d0; bk(2,1) = -0.5d0; bk(1,2) = -0.5d0; bk(2,2) = 0d0
  do i = 1, 2
    write(10,'(A,I5)') 'Shell ', i
    write(10,'(A,6F12.6)') ' fi = ', fi(i)
    write(10,*) ' Jij term: aij for j=1,i'
    write(10,'(6F12.6)') (aj(j,i), j = 1, 2)
    write(10,*) ' Kij term: bij for j=1,i'
    write(10,'(6F12.6)') (bk(j,i), j = 1, 2)
  end do
  write(10,*)
  close(10)
  ! ---- counts of a dry run and of a user-defined model
  open(10, file='orbout_noelec.txt', status='replace')
  write(10,f) ' number of electrons.......... ', 0
  write(10,f) ' number of orbitals, total.... ', 28
  write(10,f) ' number of core orbitals...... ', 0
  write(10,f) ' number of occupied orbitals.. ', 0
  write(10,f) ' number of hamiltonians....... ', 1
  write(10,f) ' number of shells............. ', 1
  close(10)
  open(10, file='orbout_korval.txt', status='replace')
  write(10,f) ' number of electrons.......... ', 7
  write(10,f) ' number of orbitals, total.... ', 28
  write(10,f) ' number of core orbitals...... ', 3
  write(10,f) ' number of occupied orbitals.. ', 4
  write(10,f) ' number of virtual orbitals... ', 24
  write(10,f) ' number of hamiltonians....... ', 2
  write(10,f) ' number of shells............. ', 2
  close(10)
  ! ---- the free-form $ham reader: header 3 / 1 0.5 / 0.5 / -0.5 / end
  open(10, file='korval_read.txt', status='replace')
  write(10,*) ' reading hamiltonians from .in file'
  write(10,*) ' KORVAL input style'
  write(10,*) ' Ncore ', 3
  write(10,*) ' norbshl(jsh) ', 1
  write(10,*) ' eff(jsh) ', 0.5d0
  write(10,*) ' iorb ', 4
  write(10,*) ' (aj(ish,jsh),ish=2,jsh)'
  write(10,'(5E15.7)') 0.5d0
  write(10,*) ' (bk(ish,jsh),ish=2,jsh)'
  write(10,'(5E15.7)') -0.5d0
  write(10,*) ' Total number of electrons ', 7d0
  close(10)
  ! ---- the averaged couplings of carbon per angular momentum
  open(10, file='carbon_avg.txt', status='replace')
  write(10,'(A,I5,3F12.6)') ' AVGSAM ', 1, 1d0, 0d0, -0d0
  write(10,'(A,2I5,4F12.6)') ' AVGDIF ', 1, 3, 1d0, 3d0, 0.5d0, -0.5d0
  write(10,'(A,I5,3F12.6)') ' AVGSAM ', 3, 3d0, 0.5d0, -0.5d0
  write(10,'(A,2I5,4F12.6)') ' AVGDIF ', 3, 1, 3d0, 1d0, 0.5d0, -0.5d0
  close(10)
end program
