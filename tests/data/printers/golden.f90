! Writes the golden texts of the matrix printers with gfortran's runtime.
! Build and run in tests/data/printers:  gfortran golden.f90 -o golden && ./golden
module lay
  implicit none
contains
  subroutine frame_sum(u, title, s)
    integer :: u
    character(*) :: title
    double precision :: s
    write(u,'(2x,a,6x,''sum of all elements**2 ='',f20.10)') title, s
  end subroutine
  subroutine outmat(u, title, lda, nrow, ncol, a, ck, fixed)
    integer :: u, lda, nrow, ncol, ck, i, j, b, e
    logical :: fixed
    character(*) :: title
    double precision :: a(lda,*), s
    s = 0d0
    do j = 1, ncol
      do i = 1, nrow
        s = s + a(i,j)*a(i,j)
      end do
    end do
    write(u,*) '  '
    if (ck < 2) then
      write(u,'(2x,a)') title
      do b = 1, ncol, 5
        e = min(b+4, ncol)
        write(u,*) '  '
        if (fixed) then
          write(u,'(5x,5(3x,i3,6x))') (j, j=b,e)
        else
          write(u,'(5x,5(6x,i3,6x))') (j, j=b,e)
        end if
        do i = 1, nrow
          if (fixed) then
            write(u,'(i4,1x,5f12.6)') i, (a(i,j), j=b,e)
          else
            write(u,'(i4,1x,5(1pe15.6))') i, (a(i,j), j=b,e)
          end if
        end do
      end do
    else
      call frame_sum(u, title, s)
    end if
    write(u,*) '  '
  end subroutine
  subroutine outsym(u, title, lda, n, a)
    integer :: u, lda, n, i, j, b, e
    character(*) :: title
    double precision :: a(lda,*), s
    s = 0d0
    do j = 1, n
      do i = 1, n
        s = s + a(i,j)*a(i,j)
      end do
    end do
    write(u,*) '  '
    write(u,'(2x,a)') title
    do b = 1, n, 5
      e = min(b+4, n)
      write(u,*) '  '
      write(u,'(5x,5(6x,i3,6x))') (j, j=b,e)
      do i = b, n
        write(u,'(i4,1x,5(1pe15.6))') i, (a(i,j), j=b,min(i,e))
      end do
    end do
    write(u,*) '  '
  end subroutine
end module

program golden
  use lay
  implicit none
  double precision :: a(4,7), v(7), q(6,6), t(3,4)
  integer :: i, j, ia(200,200), iel(103)
  character(4) :: lab(15)
  character(2) :: sym(103)
  ! values that round, fill the field or overflow it
  do j = 1, 7
    do i = 1, 4
      a(i,j) = (-1d0)**(i+j) * (1.25d0*i + 0.1d0*j) * 10d0**(j-4)
    end do
  end do
  a(1,1) = 1.2345675d0
  a(2,1) = -4d-7
  a(3,1) = 5d-7
  a(4,1) = 123456.7891d0
  a(1,2) = 1d100
  a(2,2) = -99999.9999996d0
  a(3,2) = 0d0
  a(4,2) = -1d-100
  open(66, file='outmat.txt', status='replace')
  call outmat(66, ' Test mat ', 4, 4, 7, a, 0, .false.)
  close(66)
  open(66, file='outmat2.txt', status='replace')
  call outmat(66, ' Test mat ', 4, 4, 7, a, 0, .true.)
  close(66)
  ! vectors
  do i = 1, 7
    v(i) = a(i-4*((i-1)/4), 1 + (i-1)/4)
  end do
  open(66, file='outvec.txt', status='replace')
  write(66,*) '  '
  write(66,'(2x,a)') ' vector   '
  write(66,'(1p,5e15.6)') (v(i), i=1,5)
  write(66,'(1p,5e15.6)') (v(i), i=6,7)
  write(66,*) '  '
  write(66,*) '  '
  write(66,'(2x,a)') ' vector2  '
  write(66,'(6f12.6)') (v(i), i=1,6)
  write(66,'(6f12.6)') v(7)
  write(66,*) '  '
  close(66)
  ! symmetric
  do j = 1, 6
    do i = 1, 6
      q(i,j) = 1d0/(i+j-1) - 0.3d0*min(i,j)
    end do
  end do
  open(66, file='outmat_sum.txt', status='replace')
  call outmat(66, ' Test mat ', 6, 3, 2, q, 2, .false.)
  call outmat(66, ' Big mat  ', 4, 3, 2, a, 2, .false.)
  close(66)
  open(66, file='outsym.txt', status='replace')
  call outsym(66, ' sym one  ', 6, 1, q)
  call outsym(66, ' sym six  ', 6, 6, q)
  close(66)
  ! outmat3: rows then columns
  do j = 1, 4
    do i = 1, 3
      t(i,j) = i - 0.5d0*j
    end do
  end do
  open(66, file='outmat3.txt', status='replace')
  write(66,*) '  '
  write(66,'(a)') ' by rows '
  do i = 1, 3
    write(66,'(10f12.6)') (t(i,j), j=1,4)
  end do
  write(66,*) '  '
  write(66,'(a)') ' by cols '
  do j = 1, 4
    write(66,'(10f12.6)') (t(i,j), i=1,3)
  end do
  close(66)
  ! atom-pair table of 15 atoms
  do i = 1, 15
    write(lab(i),'(a1,i2.2,a1)') 'A', i, ' '
  end do
  do j = 1, 15
    do i = 1, 15
      ia(i,j) = 100*i + j
    end do
  end do
  ia(15,1) = 123456
  open(66, file='prtmata.txt', status='replace')
  write(66,'(a)') '&dafcon'
  write(66,'(9x,a4,13(1x,a4))') (lab(j), j=1,14)
  do i = 1, 15
    write(66,'(2x,a4,14i5)') lab(i), (ia(i,j), j=1,min(i,14))
  end do
  write(66,'(9x,a4,13(1x,a4))') lab(15)
  write(66,'(2x,a4,14i5)') lab(15), ia(15,15)
  write(66,'(a)') '&'
  close(66)
  ! periodic tables
  do i = 1, 103
    iel(i) = i
    write(sym(i),'(i2)') mod(i, 100)
  end do
  open(66, file='wrtelm.txt', status='replace')
  write(66,*)
  write(66,'(3x,1x,i2,48x,1x,i2)') iel(1), iel(2)
  write(66,'(3x,2(1x,i2),30x,6(1x,i2))') (iel(i), i=3,10)
  write(66,'(3x,2(1x,i2),30x,6(1x,i2))') (iel(i), i=11,18)
  write(66,'(3x,18(1x,i2))') (iel(i), i=19,36)
  write(66,'(3x,18(1x,i2))') (iel(i), i=37,54)
  write(66,'(3x,3(1x,i2))') (iel(i), i=55,57)
  write(66,'(3x,12x,14(1x,i2))') (iel(i), i=58,71)
  write(66,'(3x,9x,15(1x,i2))') (iel(i), i=72,86)
  write(66,'(3x,3(1x,i2))') (iel(i), i=87,89)
  write(66,'(3x,12x,14(1x,i2))') (iel(i), i=90,103)
  write(66,*)
  close(66)
end program
